// The editor's screen: title, mode box, ruler, the verb and note-frequency panel, the help box, the
// status line, the message row, and the 20-row text window kept in step with the buffer. Window
// rows are written only when their text changed since they were shown, and never past column 40.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/short_string.h"

constexpr int StatusRow = 4;
constexpr int MessageRow = 3;
constexpr int MessageRowColumns = 57;
constexpr int FirstWindowRow = 6;

void DrawTitle();
void ShowInsertMode();
void DrawVerbPanel();
void DrawHelpBox();

// Leaves the console cursor at the row's start.
void ClearMessageRow();

void ShowStatus();
void RememberRow();
void ShowCutLine();
void RefreshWindow();
void ScrollWindow(int16_t delta);
void FullRedraw();

// Writes at the console cursor what of text falls on columns 1 to 40 of a window row, and moves
// the console cursor on as the whole text would.
void WriteInWindow(std::string_view text);

// The name as row 3 shows it in room columns: whole, or shortened from the left.
String255 NameThatFits(const String255& name, int room);
// A message on row 3: before, the upper-cased name between double quotes, after; the name is
// shortened so that all of it ends by column 57.
void ShowFileMessage(int colour, std::string_view before, const String255& name, std::string_view after);
// The refusal of a new line while line 750 holds text; the console cursor stays where it was.
void ShowSongFull();
