/*
 * Reads key codes one at a time, looks each up in a table of code ranges and runs the command
 * found there. An entry's After decides whether the loop goes on or returns, and ChangesText marks
 * the song as unsaved. The commands share the global Editor state and draw for themselves, so each
 * that moves the console cursor elsewhere has to bring it back for the next key.
 */
#include "editor/edit_loop.h"

#include <cstdint>

#include "editor/buffer_playback.h"
#include "platform/hardware/console.h"
#include "editor/cursor_movement.h"
#include "editor/editor_buffer.h"
#include "editor/editor_save.h"
#include "editor/editor_screen.h"
#include "toolkit/key_reader.h"
#include "editor/typing.h"

namespace {

enum class Then : uint8_t { GoOn, LeaveToSave, LeaveWithoutSaving };

// Codes from FirstCode to LastCode, both included, share one Run, which is given the code so that
// a single entry can serve a whole range of letters.
struct Command {
    uint8_t FirstCode;
    uint8_t LastCode;
    void (*Run)(uint8_t code);
    Then After = Then::GoOn;
    bool ChangesText = false;  // the command may change the text: it is no longer as saved
};

// Fills Run for the leaving commands; RunCommands returns before it would be called.
void Nothing(uint8_t) {}

void RecentreWindow() {
    Editor.TopLine = static_cast<int16_t>(Editor.CurrentLine - Editor.WindowRows / 2);
    FullRedraw();
    DrawVerbPanel();
    ShowStatus();  // the panel left the console cursor below it; typing writes at the cursor's cell
}

void ShowEditorHelp() {
    FullRedraw();
    DrawHelpBox();
    // This key just closes the help; it is not looked up as a command.
    ReadKeyCode();
    ClearScreen();
    Editor.WindowRows = TextWindowRows;
    Editor.ScrollStep = TextWindowRows;
    // The help box was drawn without updating ShownRows, so a plain RefreshWindow would take the
    // covered rows for unchanged.
    FullRedraw();
}

void ToggleInsertMode() {
    Editor.InsertMode = !Editor.InsertMode;
    ShowInsertMode();
    // ShowInsertMode leaves the console cursor in the mode box; this returns it to the text.
    ShowStatus();
}

void DeleteCurrentLine() {
    DeleteLineAt();
    RefreshWindow();
}

// Every code not listed does nothing: other punctuation, Tab, function keys, other Alt and Ctrl
// combinations and the mouse.
constexpr Command DispatchTable[] = {
    {KeyCode::Backspace, KeyCode::Backspace, [](uint8_t) { Backspace(); }, Then::GoOn, true},
    {KeyCode::Enter, KeyCode::Enter, [](uint8_t) { EnterKey(); }, Then::GoOn, true},
    {KeyCode::CtrlQ, KeyCode::CtrlQ, Nothing, Then::LeaveWithoutSaving},
    {KeyCode::CtrlY, KeyCode::CtrlY, [](uint8_t) { DeleteCurrentLine(); }, Then::GoOn, true},
    {KeyCode::Esc, KeyCode::Esc, Nothing, Then::LeaveToSave},
    {' ', ' ', TypeCharacter, Then::GoOn, true},
    {'0', '9', TypeCharacter, Then::GoOn, true},
    {';', ';', TypeCharacter, Then::GoOn, true},
    {'A', 'Z', TypeCharacter, Then::GoOn, true},
    {'a', 'z', TypeCharacter, Then::GoOn, true},
    {KeyCode::AltR, KeyCode::AltR, [](uint8_t) { RecentreWindow(); }},
    {KeyCode::AltP, KeyCode::AltP, [](uint8_t) { PlayBuffer(); }},
    {KeyCode::AltS, KeyCode::AltS, [](uint8_t) { SaveInEditor(); }},
    {KeyCode::AltH, KeyCode::AltH, [](uint8_t) { ShowEditorHelp(); }},
    {KeyCode::AltJ, KeyCode::AltJ, [](uint8_t) { JoinLines(); }, Then::GoOn, true},
    {KeyCode::AltX, KeyCode::AltX, Nothing, Then::LeaveWithoutSaving},
    {KeyCode::Home, KeyCode::Home, [](uint8_t) { LineStart(); }},
    {KeyCode::Up, KeyCode::Up, [](uint8_t) { LineUp(); }},
    {KeyCode::PgUp, KeyCode::PgUp, [](uint8_t) { PageUp(); }},
    {KeyCode::Left, KeyCode::Left, [](uint8_t) { CursorLeft(); }},
    {KeyCode::Right, KeyCode::Right, [](uint8_t) { CursorRight(); }},
    {KeyCode::End, KeyCode::End, [](uint8_t) { LineEnd(); }},
    {KeyCode::Down, KeyCode::Down, [](uint8_t) { LineDown(); }},
    {KeyCode::PgDn, KeyCode::PgDn, [](uint8_t) { PageDown(); }},
    {KeyCode::Ins, KeyCode::Ins, [](uint8_t) { ToggleInsertMode(); }},
    {KeyCode::Del, KeyCode::Del, [](uint8_t) { DeleteCharacter(); }, Then::GoOn, true},
    {KeyCode::CtrlLeft, KeyCode::CtrlLeft, [](uint8_t) { WordLeft(); }},
    {KeyCode::CtrlRight, KeyCode::CtrlRight, [](uint8_t) { WordRight(); }},
};

// The first matching entry wins, so a range added later in the table is hidden wherever it
// overlaps an earlier one. An unlisted code gives nullptr.
const Command* CommandFor(uint8_t code) {
    for (const Command& command : DispatchTable)
        if (code >= command.FirstCode && code <= command.LastCode) return &command;
    return nullptr;
}

bool RunCommands(bool loadNoteShown = false) {
    for (;;) {
        const uint8_t code = ReadKeyCode();
        // Done before the lookup, so that a key without a command removes the note too.
        if (loadNoteShown) ClearLoadNote();
        loadNoteShown = false;
        const Command* command = CommandFor(code);
        if (command == nullptr) continue;
        if (command->After != Then::GoOn) return command->After == Then::LeaveToSave;
        command->Run(code);
        // Set even when the command found nothing to change, such as a deletion on an empty song.
        if (command->ChangesText) Editor.UnsavedChanges = true;
    }
}

}  // namespace

bool EditLoop() {
    Editor.CurrentLine = 1;
    Editor.CurrentColumn = static_cast<int16_t>(LineLength() + 1);
    Editor.TopLine = 1;
    FullRedraw();
    // The note goes up after FullRedraw, which draws the title on the same row.
    return RunCommands(ShowLoadNote());
}

bool ResumeEditLoop() {
    FullRedraw();
    return RunCommands();
}

