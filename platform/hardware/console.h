// The PC's teletype console: a current attribute and the hardware cursor over video memory.
#pragma once

#include <cstdint>
#include <string_view>

#include "short_string.h"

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
int ConsoleRows();

template <std::size_t N>
void WriteText(const ShortString<N>& text) {
    WriteText(text.View());
}
