/*
 * Moves the cursor through the song by changing CurrentLine, CurrentColumn and TopLine in the
 * shared Editor state. Column moves pass over to LineUp and LineDown at a line's ends, and word
 * moves are repeated column moves. Line and page moves end in ShowStatus, directly or through
 * ScrollWindow, which puts the console cursor back on its cell.
 */
#include "editor/cursor_movement.h"

#include "platform/hardware/console.h"
#include "editor/editor_buffer.h"
#include "editor/editor_screen.h"

void CursorLeft() {
    if (Editor.CurrentColumn == 1) {
        LineUp();
        // Read after LineUp, because LineLength measures whichever line is current by then.
        Editor.CurrentColumn = static_cast<int16_t>(LineLength() + 1);
        ShowStatus();
        return;
    }
    --Editor.CurrentColumn;
    MoveCursor(CursorColumn() - 1, CursorRow());
}

void CursorRight() {
    if (Editor.CurrentColumn > LineLength()) {
        // Set before LineDown, whose ShowStatus already places the cursor by this column.
        Editor.CurrentColumn = 1;
        LineDown();
        return;
    }
    SetTextColor(Colour::White);
    const char passed = static_cast<char>(CharAtCursor());
    WriteInWindow(std::string_view(&passed, 1));
    ++Editor.CurrentColumn;
}

void LineUp() {
    if (Editor.CurrentLine > 1) --Editor.CurrentLine;
    if (Editor.CurrentLine < Editor.TopLine) ScrollWindow(static_cast<int16_t>(-Editor.ScrollStep));
    else ShowStatus();
}

void LineDown() {
    if (Editor.CurrentLine < MaxSongLines) ++Editor.CurrentLine;
    if (Editor.CurrentLine - Editor.TopLine >= Editor.WindowRows) ScrollWindow(Editor.ScrollStep);
    else ShowStatus();
}

void PageDown() {
    if (Editor.TopLine + Editor.WindowRows >= MaxSongLines) return;
    // This may pass 750 for a moment; RefreshWindow, reached through ScrollWindow, brings it back.
    Editor.CurrentLine = static_cast<int16_t>(Editor.CurrentLine + Editor.ScrollStep);
    ScrollWindow(Editor.ScrollStep);
}

void PageUp() {
    if (Editor.TopLine <= 1) return;
    Editor.CurrentLine = static_cast<int16_t>(Editor.CurrentLine - Editor.ScrollStep);
    if (Editor.CurrentLine < 1) Editor.CurrentLine = 1;
    ScrollWindow(static_cast<int16_t>(-Editor.ScrollStep));
}

namespace {

// Repeats a move until the cursor's character is (or is not) a separator; false when a word stop
// after a move ended it first, which ends the whole word command.
bool MoveUntil(void (*move)(), bool separatorWanted) {
    do {
        move();
        if (AtWordStop()) return false;
    } while (IsSeparatorAtCursor() != separatorWanted);
    return true;
}

}  // namespace

void WordRight() {
    if (IsSeparatorAtCursor()) {
        MoveUntil(CursorRight, false);
        return;
    }
    if (MoveUntil(CursorRight, true)) WordRight();
}

// From inside a word this goes on to the start of the word before: in "TONE 440 50", column 11
// leads to the blank at 9, then to 6.
void WordLeft() {
    if (IsSeparatorAtCursor()) {
        if (MoveUntil(CursorLeft, false) && MoveUntil(CursorLeft, true)) CursorRight();
        return;
    }
    if (MoveUntil(CursorLeft, true)) WordLeft();
}

void LineStart() {
    Editor.CurrentColumn = 1;
    ShowStatus();
}

void LineEnd() {
    Editor.CurrentColumn = static_cast<int16_t>(LineLength() + 1);
    ShowStatus();
}
