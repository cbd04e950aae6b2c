/*
 * Writes text into video memory as pairs of character and attribute bytes at the hardware cursor,
 * which it shares with the video code. Each cell written or blanked takes the current attribute.
 * Rows and columns count from 0 inside, but from 1 in MoveCursor, CursorColumn and CursorRow. Text
 * that fills a row goes on to the next, and the last row scrolls the screen.
 */
#include "platform/hardware/console.h"

#include <cstring>

#include "platform/hardware/machine.h"
#include "platform/hardware/video.h"

namespace {

struct ConsoleState {
    uint8_t Attribute = 7;
};

ConsoleState Console;

uint8_t* CellAt(int column0, int row0) {
    return VideoMemory(ColourSegment) + (row0 * ScreenColumns + column0) * 2;
}

void BlankCells(uint8_t* cell, int count) {
    for (int i = 0; i < count; ++i) {
        cell[i * 2] = ' ';
        cell[i * 2 + 1] = Console.Attribute;
    }
}

void ScrollUp() {
    const int rows = ConsoleRows();
    uint8_t* top = CellAt(0, 0);
    // Source and target overlap, so this must be memmove and not memcpy.
    std::memmove(top, CellAt(0, 1), static_cast<std::size_t>((rows - 1) * ScreenColumns * 2));
    BlankCells(CellAt(0, rows - 1), ScreenColumns);
}

void NextRow() {
    HardwareCursor& cursor = Cursor();
    cursor.Column = 0;
    if (cursor.Row + 1 >= ConsoleRows()) {
        ScrollUp();
        cursor.Row = static_cast<uint8_t>(ConsoleRows() - 1);
    } else {
        ++cursor.Row;
    }
}

}  // namespace

void ResetConsole() { Console = ConsoleState{}; }

int ConsoleRows() { return CurrentConfig().ConsoleRows; }

void ClearScreen() {
    BlankCells(CellAt(0, 0), ConsoleRows() * ScreenColumns);
    Cursor().Column = 0;
    Cursor().Row = 0;
}

void ClearToLineEnd() {
    const HardwareCursor& cursor = Cursor();
    BlankCells(CellAt(cursor.Column, cursor.Row), ScreenColumns - cursor.Column);
}

void MoveCursor(int column, int row) {
    if (column < 1 || column > ScreenColumns || row < 1 || row > ConsoleRows()) return;
    Cursor().Column = static_cast<uint8_t>(column - 1);
    Cursor().Row = static_cast<uint8_t>(row - 1);
}

int CursorColumn() { return Cursor().Column + 1; }
int CursorRow() { return Cursor().Row + 1; }

void SetTextColor(int colour) {
    // The mask keeps the background and drops an earlier 0x80 bit. From attribute 0x1F, colour 20
    // gives 0x10 | 0x80 | 0x04 = 0x94.
    const uint8_t background = Console.Attribute & 0x70;
    if (colour > 15)
        Console.Attribute = static_cast<uint8_t>(background | 0x80 | (colour & 0x0F));
    else
        Console.Attribute = static_cast<uint8_t>(background | (colour & 0x0F));
}

uint8_t TextAttribute() { return Console.Attribute; }
void SetTextAttribute(uint8_t attribute) { Console.Attribute = attribute; }

void WriteText(std::string_view text) {
    for (const char character : text) {
        HardwareCursor& cursor = Cursor();
        uint8_t* cell = CellAt(cursor.Column, cursor.Row);
        // Control characters are not interpreted: a line feed would be stored as a cell, so a row
        // change needs WriteNewLine.
        cell[0] = static_cast<uint8_t>(character);
        cell[1] = Console.Attribute;
        // The wrap comes as soon as the last column is filled, so filling the bottom row scrolls
        // at once.
        if (cursor.Column + 1 >= ScreenColumns)
            NextRow();
        else
            ++cursor.Column;
    }
}

void WriteNewLine() { NextRow(); }

void Say(int colour, std::string_view text) {
    SetTextColor(colour);
    WriteText(text);
}
