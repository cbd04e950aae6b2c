#include "song_editor.h"

#include "console.h"
#include "directories.h"
#include "edit_loop.h"
#include "editor_buffer.h"
#include "editor_save.h"
#include "editor_screen.h"
#include "emergency_copy.h"
#include "printable_text.h"
#include "exit.h"
#include "input_field.h"
#include "key_reader.h"
#include "keyboard.h"
#include "picker_commands.h"
#include "picker_settings.h"

namespace {

constexpr uint8_t FieldColumn = 1, FieldRow = 13, FieldWidth = 12;
constexpr std::string_view Prompt = "Edit which file (Hit enter for directory) :";
constexpr std::string_view SongMask = "*.MLD";
constexpr std::string_view DefaultExtension = ".MLD";
constexpr std::string_view ChatSongFile = "CHAT.DAT";
constexpr int QuestionColour = 3;
constexpr int AnswerColour = 14;

// White on blue after a yellow prompt, inserting from the first character, which replaces the
// answer; Enter and Esc end it.
const InputSettingsRecord EditorFieldPreset = {
    250, true, true, true, true, true, 15, 1, 14, 0, std::bitset<256>((1ull << KeyCode::Enter) | (1ull << KeyCode::Esc))};

// The name of the song to edit: typed, or chosen in the picker after an empty answer; empty when
// the picker gave none.
String255 AskSongName() {
    String255 name;
    InputField(FieldColumn, FieldRow, FieldWidth, Prompt, name);
    if (!name.Empty()) return name;
    UseSongPickerPreset();
    SetBreakCheck(false);
    int16_t result = PickCancelled;
    const PickerPath chosen = PickFile(SongMask, result);
    return result == PickChosen ? String255(chosen.View()) : String255();
}

// A song that does not exist yet goes to the current directory, with the extension MLD.
String255 SettledName(String255 name) {
    if (name.View().find('.') == std::string_view::npos) name += DefaultExtension;
    if (FileExists(name)) return name;
    String255 bare = SplitPath(name.View()).Name;
    bare += DefaultExtension;
    return bare;
}

bool Ask(std::string_view before, const String255& name, std::string_view after) {
    ShowFileMessage(QuestionColour, before, name, after);
    return AskLetter("YN") == 'Y';
}

// The message stays until a key is pressed; mouse actions do not count.
void WaitForKey() {
    for (;;) {
        const uint8_t code = ReadKeyCode();
        const bool mouse = KeyReader.LastKeyExtended && code >= KeyCode::MouseUp && code <= KeyCode::LeftButton;
        if (!mouse) return;
    }
}

// Left for a hang-up or a termination while a song is open: its changes are not lost.
std::string KeepUnsavedSong() {
    const bool unsaved = Editor.UnsavedChanges;
    const std::string kept = SaveEmergencyCopy();
    if (!kept.empty()) return "the unsaved song was written to " + PrintableText(kept);
    // A full disk or no free name: the operator must know that the changes are gone.
    return unsaved ? "the unsaved changes are lost: no copy of the song could be written" : kept;
}

// After Esc: true when the operator is done, false to go on editing after a save that failed.
bool LeaveWithQuestions(const String255& name) {
    RecountLines();
    if (Editor.LineCount == 0) return true;
    if (!Ask("Save ", name, "? ")) return true;
    if (!SaveWithMessages(name, name, "", " saved.")) {
        WaitForKey();
        return false;
    }
    if (!Ask("Use ", name, " as your CHAT.DAT? ")) return true;
    if (!SaveWithMessages(ChatSongFile, name, " as your CHAT.DAT.", " saved as your CHAT.DAT.")) WaitForKey();
    return true;
}

}  // namespace

void EditSong() {
    InputSettings = EditorFieldPreset;
    Editor.SongFileName = String255();
    const String255 answer = AskSongName();
    if (answer.Empty()) return;
    Editor.SongFileName = SettledName(answer);
    EditFile(Editor.SongFileName);
}

void EditFile(const String255& name) {
    ClearScreen();
    Editor.WindowRows = TextWindowRows;
    Editor.ScrollStep = TextWindowRows;
    Editor.InsertMode = true;
    Editor.SongFileName = name;
    LoadSong(name);
    SetEndingProcedure(KeepUnsavedSong);
    bool toSave = EditLoop();
    while (toSave && !LeaveWithQuestions(name)) toSave = ResumeEditLoop();
    Editor.UnsavedChanges = false;  // saved, or given up by the operator
    SetEndingProcedure(nullptr);
}

bool FileExists(const String255& name) {
    SearchRec found;
    return FindFirst(name.View(), AnyFileAttributes, found) == 0;
}

char AskLetter(std::string_view allowed) {
    for (;;) {
        uint8_t code = ReadKeyCode();
        if (code >= 'a' && code <= 'z') code = static_cast<uint8_t>(code - 'a' + 'A');
        if (code >= 128 || allowed.find(static_cast<char>(code)) == std::string_view::npos) continue;
        const char letter = static_cast<char>(code);
        SetTextColor(AnswerColour);
        WriteText(std::string_view(&letter, 1));
        return letter;
    }
}
