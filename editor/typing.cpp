#include "editor/typing.h"

#include <string>

#include "platform/hardware/console.h"
#include "editor/cursor_movement.h"
#include "editor/editor_buffer.h"
#include "editor/editor_screen.h"

namespace {

constexpr uint8_t Blank = ' ';

bool EndsSentence(uint8_t c) { return c == '.' || c == '?' || c == '!'; }

// The line from the cursor on, at the console cursor; the window keeps it within column 40.
void WriteRestOfLine() {
    SetTextColor(Colour::White);
    WriteInWindow(CurrentText().Copy(Editor.CurrentColumn, TextWindowColumns).View());
}

// Pulls the first words of the next line up into the current one while they fit.
void PullWordsUp() {
    for (;;) {
        ++Editor.CurrentLine;
        TrimLineEnd();
        Editor.CurrentColumn = 1;
        while (CharAtCursor() != Blank) ++Editor.CurrentColumn;
        --Editor.CurrentLine;
        const int16_t wordEnd = Editor.CurrentColumn;
        if (wordEnd <= 1 || LineLength() + wordEnd >= TypedLineLength) return;
        if (LineLength() > 0) {
            if (EndsSentence(LastCharOfLine())) AppendBlank();
            AppendBlank();
        }
        CurrentText() += LineAt(static_cast<int16_t>(Editor.CurrentLine + 1)).Copy(1, wordEnd - 1);
        ++Editor.CurrentLine;
        while (CharAtCursor() == Blank && LineLength() >= Editor.CurrentColumn) ++Editor.CurrentColumn;
        CurrentText().Delete(1, Editor.CurrentColumn - 1);
        if (CurrentText().Empty()) DeleteLineAt();
        --Editor.CurrentLine;
    }
}

// The last word of the cursor's line moved to a new line below and the paragraph reflowed; false when
// no line can be added.
bool WrapLastWord() {
    const int16_t c0 = Editor.CurrentColumn;
    const int16_t l0 = Editor.CurrentLine;
    Editor.CurrentColumn = LineLength();
    if (CharAtCursor() == Blank) return EnterKey();
    while (Editor.CurrentColumn > 0 && CharAtCursor() != Blank) --Editor.CurrentColumn;
    if (Editor.CurrentColumn == 0) {
        Editor.CurrentColumn = 1;
        LineDown();
        return true;
    }
    const int16_t lastBlank = Editor.CurrentColumn;
    if (!CanInsertLineAt(static_cast<int16_t>(l0 + 1))) {
        Editor.CurrentColumn = c0;
        ShowSongFull();
        return false;
    }
    // The whole word moves, however long: nothing of it is left behind or lost.
    Editor.CarryText = CurrentText().Copy(lastBlank + 1);
    CurrentText().Truncate(lastBlank);
    ShowCutLine();
    ++Editor.CurrentLine;
    InsertLineAt(Editor.CarryText.View());
    ReflowParagraph();
    Editor.CurrentLine = l0;
    if (c0 > lastBlank) {
        // The cursor keeps its place within the moved word. One on a blank before it stays on its
        // line, so that what is typed there ends the word in front of the blank.
        Editor.CurrentColumn = static_cast<int16_t>(c0 - lastBlank);
        LineDown();
    } else {
        Editor.CurrentColumn = c0;
    }
    if (Editor.CurrentLine - Editor.TopLine >= Editor.WindowRows) ScrollWindow(Editor.ScrollStep);
    else RefreshWindow();
    return true;
}

// Enter in insert mode: the line from the cursor on moved to a new line below; false when no line can
// be added.
bool SplitLine() {
    if (!CanInsertLineAt(static_cast<int16_t>(Editor.CurrentLine + 1))) {
        ShowSongFull();
        return false;
    }
    const int16_t c0 = Editor.CurrentColumn;
    TrimLineEnd();
    Editor.CarryText = CurrentText().Copy(Editor.CurrentColumn);
    CurrentText().Truncate(Editor.CurrentColumn - 1);
    ShowCutLine();
    Editor.CurrentColumn = 1;
    ++Editor.CurrentLine;
    InsertLineAt(Editor.CarryText.View());
    if (Editor.CurrentLine - Editor.TopLine > Editor.WindowRows - 2) ScrollWindow(Editor.ScrollStep);
    else RefreshWindow();
    --Editor.CurrentLine;
    Editor.CurrentColumn = c0;
    return true;
}

}  // namespace

void TypeCharacter(uint8_t character) {
    if (LineLength() > Editor.CurrentColumn) TrimLineEnd();
    if ((Editor.InsertMode && LineLength() == TypedLineLength) || Editor.CurrentColumn >= WrapColumn) {
        if (Editor.CurrentColumn >= WrapColumn && character == Blank) {
            EnterKey();
            return;
        }
        if (!WrapLastWord()) return;
    }
    RecountLines();
    if (Editor.InsertMode && LineLength() >= Editor.CurrentColumn) {
        // A full line would lose its last character: the insert is refused.
        if (LineLength() >= MaxLineLength) return;
        CurrentText().Insert(Editor.CurrentColumn, std::string_view(reinterpret_cast<const char*>(&character), 1));
        WriteRestOfLine();
        ++Editor.CurrentColumn;
        ShowStatus();
    } else {
        while (LineLength() < Editor.CurrentColumn && LineLength() < MaxLineLength) AppendBlank();
        if (Editor.CurrentColumn > LineLength()) return;
        CurrentText().Set(Editor.CurrentColumn, character);
        CursorRight();
    }
    RememberRow();
}

void ReflowParagraph() {
    TrimLineEnd();
    Editor.CurrentColumn = LineLength();
    while (CharAtCursor() != Blank) {
        PullWordsUp();
        ++Editor.CurrentLine;
        Editor.CurrentColumn = 1;
        TrimLineEnd();
    }
}

bool EnterKey() {
    if (Editor.InsertMode && !SplitLine()) return false;
    Editor.CurrentColumn = 1;
    LineDown();
    return true;
}

void DeleteCharacter() {
    if (LineLength() < Editor.CurrentColumn) {
        JoinLines();
        return;
    }
    CurrentText().Delete(Editor.CurrentColumn);
    WriteRestOfLine();
    WriteInWindow(" ");
    ShowStatus();
    RememberRow();
}

void JoinLines() {
    // Line 750 has no line below it to take.
    if (Editor.CurrentLine >= MaxSongLines) return;
    const SongLine& next = LineAt(static_cast<int16_t>(Editor.CurrentLine + 1));
    if (LineLength() + next.Length() >= JoinWidth) return;
    if (LastCharOfLine() != Blank) AppendBlank();
    CurrentText() += next;
    ++Editor.CurrentLine;
    DeleteLineAt();
    --Editor.CurrentLine;
    RefreshWindow();
}

void Backspace() {
    // At the very start of the song nothing stands before the cursor: nothing is deleted or joined.
    const bool atSongStart = Editor.CurrentLine == 1 && Editor.CurrentColumn == 1;
    CursorLeft();
    if (Editor.InsertMode && !atSongStart) DeleteCharacter();
}
