// The PC's teletype console: a current attribute and the hardware cursor over video memory.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/short_string.h"

// The 16 text colours of the PC, for the console and for attribute bytes.
namespace Colour {
constexpr int Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6, LightGrey = 7;
constexpr int DarkGrey = 8, LightBlue = 9, LightGreen = 10, LightCyan = 11, LightRed = 12, LightMagenta = 13;
constexpr int Yellow = 14, White = 15;
}  // namespace Colour

void ResetConsole();  // machine start

void ClearScreen();
void ClearToLineEnd();
void MoveCursor(int column, int row);  // from 1; outside the screen it is ignored
int CursorColumn();
int CursorRow();
void SetTextColor(int colour);
uint8_t TextAttribute();
void SetTextAttribute(uint8_t attribute);
void WriteText(std::string_view text);
void WriteNewLine();
// The text at the cursor in the colour, which stays the current one.
void Say(int colour, std::string_view text);
int ConsoleRows();

template <std::size_t N>
void WriteText(const ShortString<N>& text) {
    WriteText(text.View());
}
