/*
 * Holds the one Editor state and the line operations on it, most of them acting on CurrentLine
 * through CurrentText. Lines are reached through LineAt, which turns song line numbers from 1 into
 * array places from 0 and absorbs numbers out of range.
 */
#include "editor/editor_buffer.h"

EditorState Editor;

namespace {

constexpr uint8_t Blank = ' ';

bool IsWordCharacter(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

}  // namespace

// Numbers out of range share one static line, emptied at each such call, so writing to it leaves
// the song alone and its content lasts until the next such call.
SongLine& LineAt(int16_t number) {
    static SongLine outside;
    if (number < 1 || number > MaxSongLines) {
        outside = SongLine();  // whatever a caller did to it last time is gone
        return outside;
    }
    return Editor.SongLines[number - 1];
}

SongLine& CurrentText() { return LineAt(Editor.CurrentLine); }

int16_t LineLength() { return static_cast<int16_t>(CurrentText().Length()); }

// Column 0 gives 0 and a column past the end gives a blank; both count as separators.
uint8_t CharAtCursor() {
    if (Editor.CurrentColumn == 0) return 0;
    const SongLine& line = CurrentText();
    return Editor.CurrentColumn <= line.Length() ? line.At(Editor.CurrentColumn) : Blank;
}

uint8_t LastCharOfLine() {
    const SongLine& line = CurrentText();
    return line.Empty() ? Blank : line.At(line.Length());
}

bool IsSeparatorAtCursor() { return !IsWordCharacter(CharAtCursor()); }

bool AtWordStop() { return Editor.CurrentColumn == 1 || Editor.CurrentColumn > LineLength(); }

void TrimLineEnd() {
    SongLine& line = CurrentText();
    while (!line.Empty() && line.At(line.Length()) == Blank) line.Truncate(line.Length() - 1);
}

void AppendBlank() { CurrentText().Append(' '); }

bool CanInsertLineAt(int16_t number) {
    return number >= 1 && number <= MaxSongLines && LineAt(MaxSongLines).Empty();
}

bool InsertLineAt(std::string_view text) {
    if (!CanInsertLineAt(Editor.CurrentLine)) return false;
    // Runs from the bottom up so that each line is copied before it is overwritten.
    for (int16_t n = MaxSongLines; n > Editor.CurrentLine; --n) LineAt(n) = LineAt(static_cast<int16_t>(n - 1));
    CurrentText() = text;
    return true;
}

void DeleteLineAt() {
    if (Editor.CurrentLine < 1 || Editor.CurrentLine > MaxSongLines) return;
    for (int16_t n = Editor.CurrentLine; n < MaxSongLines; ++n) LineAt(n) = LineAt(static_cast<int16_t>(n + 1));
    LineAt(MaxSongLines) = SongLine();
}

void RecountLines() {
    Editor.LineCount = MaxSongLines;
    while (Editor.LineCount > 0 && LineAt(Editor.LineCount).Empty()) --Editor.LineCount;
}

void ClearSongLines() {
    for (SongLine& line : Editor.SongLines) line = SongLine();
}
