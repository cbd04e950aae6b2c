#include "editor/song_editor.h"

#include "platform/hardware/console.h"
#include "platform/dos/directories.h"
#include "platform/dos/dos_names.h"
#include "editor/edit_loop.h"
#include "editor/editor_buffer.h"
#include "editor/editor_save.h"
#include "editor/editor_screen.h"
#include "editor/emergency_copy.h"
#include "platform/host/printable_text.h"
#include "platform/hardware/exit.h"
#include "toolkit/input_field.h"
#include "toolkit/key_reader.h"
#include "platform/hardware/keyboard.h"
#include "picker/picker_commands.h"
#include "picker/picker_settings.h"
#include "toolkit/screen_writer.h"
#include "editor/song_file.h"
#include "text/string_helpers.h"

namespace {

constexpr uint8_t FieldColumn = 1, FieldRow = 13, FieldWidth = 12;
constexpr std::string_view Prompt = "Edit which file (Hit enter for directory) :";
constexpr std::string_view SongMask = "*.MLD";
constexpr std::string_view DefaultExtension = ".MLD";
constexpr std::string_view ChatSongFile = "CHAT.DAT";
constexpr int QuestionColour = Colour::Cyan;
constexpr int AnswerColour = Colour::Yellow;

constexpr uint8_t RefusalRow = 15;

// A character that a refusal shows: a blank and control characters in words, any other between
// single quotes, so that a double quote can be read.
std::string CharacterInWords(char c) {
    if (c == ' ') return "a blank";
    if (static_cast<uint8_t>(c) < 32 || c == 127) return "a control character";
    return "'" + std::string(1, c) + "'";
}

// Why a typed or picked name cannot be a DOS file's; empty when it can. Every character must be one
// that DOS names hold (drive, directories and extension separated as DOS separates them), and the
// last part, the file's own name, a name with one dot at most before its extension.
std::string WhyNoFileName(std::string_view name) {
    for (const char c : name)
        if (!DosNameCharacter(c) && c != '.' && c != ':' && c != '\\' && c != '/')
            return "A file name cannot hold " + CharacterInWords(c);
    const std::string_view last = name.substr(DosNameStart(name));
    if (last.empty()) return "A drive or directory is not a file name";
    if (last.front() == '.') return "A file name cannot begin with a dot";
    if (last.find('.') != last.rfind('.')) return "A file name cannot hold more than one dot";
    return std::string();
}

void ShowRefusal(const std::string& why) {
    MoveCursor(1, RefusalRow);
    ClearToLineEnd();
    Say(Colour::LightRed, why + ": type another.");
}

void ClearRefusal() {
    MoveCursor(1, RefusalRow);
    ClearToLineEnd();
}

// The song chosen in the picker, as a full path; empty when it gave none.
String255 PickSongName() {
    UseSongPickerPreset();
    SetBreakCheck(false);
    int16_t result = PickCancelled;
    const PickerPath chosen = PickFile(SongMask, result);
    return result == PickChosen ? String255(chosen.View()) : String255();
}

// The name of the song to edit: typed, or chosen in the picker after an empty answer; empty when
// the picker gave none. A name that DOS could not hold, typed or picked (the picker's own dialog
// takes any), is refused, and the question asked afresh: Esc and an empty answer open the picker.
String255 AskSongName() {
    for (;;) {
        String255 name;
        InputField(FieldColumn, FieldRow, FieldWidth, Prompt, name);
        if (name.Empty()) name = PickSongName();
        if (name.Empty()) return name;
        const std::string refusal = WhyNoFileName(name.View());
        if (refusal.empty()) {
            ClearRefusal();
            return name;
        }
        ShowRefusal(refusal);
    }
}

// The name as DOS stores it (8.3, with the extension MLD when it has none); a song that does not
// exist yet goes to the current directory, with the extension MLD.
String255 SettledName(String255 name) {
    if (name.View().find('.') == std::string_view::npos) name += DefaultExtension;
    name = DosPathAsStored(name.View());
    SearchRec found;
    if (FileExists(name, found)) return name;
    String255 bare = SplitPath(name.View()).Name;
    bare += DefaultExtension;
    return bare;
}

bool Ask(std::string_view before, const String255& name, std::string_view after) {
    ShowFileMessage(QuestionColour, before, name, after);
    return AskLetter("YN") == 'Y';
}

constexpr int16_t KeyHintColumn = 32, KeyHintEnd = 57;
constexpr std::string_view KeyHint = "Press a key to go on.";

// The message stays until a key is pressed, as the status row says beside it; mouse actions do
// not count.
void WaitForKey() {
    const int column = CursorColumn();
    const int row = CursorRow();
    MoveCursor(KeyHintColumn, StatusRow);
    Say(Colour::LightRed, KeyHint);
    MoveCursor(column, row);
    for (;;) {
        const uint8_t code = ReadKeyCode();
        const bool mouse = KeyReader.LastKeyExtended && code >= KeyCode::MouseUp && code <= KeyCode::LeftButton;
        if (!mouse) break;
    }
    FillArea(KeyHintColumn, StatusRow, KeyHintEnd, StatusRow, Colour::LightGrey, Colour::Black);
    MoveCursor(column, row);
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
    const SaveOutcome saved = SaveWithMessages(name, name, "", " saved.");
    if (!saved.Saved()) {
        WaitForKey();
        return false;
    }
    if (Ask("Use ", name, " as your CHAT.DAT? ")) {
        const SaveOutcome chat = SaveWithMessages(ChatSongFile, name, " as your CHAT.DAT.", " saved as your CHAT.DAT.");
        if (!chat.Saved() || SaveLeftANote()) WaitForKey();
    }
    // A backup the save made is said again once no question follows to cover it.
    if (saved.What != SaveResult::Saved) {
        ShowSavedAgain(saved, name, " saved.");
        WaitForKey();
    }
    return true;
}

// Loads the song (or starts a new one under that name), edits it and asks the leaving questions.
void EditFile(const String255& name) {
    ClearScreen();
    Editor.WindowRows = TextWindowRows;
    Editor.ScrollStep = TextWindowRows;
    Editor.InsertMode = true;
    Editor.SongFileName = name;
    Editor.FailedSaveCopyPath.clear();  // a new session: its first failed save makes a copy of its own
    Editor.FailedSaveCopyName.clear();
    LoadSong(name);
    PrepareCrashCopy();
    SetEndingProcedure(KeepUnsavedSong);
    bool toSave = EditLoop();
    while (toSave && !LeaveWithQuestions(name)) toSave = ResumeEditLoop();
    Editor.UnsavedChanges = false;  // saved, or given up by the operator
    SetEndingProcedure(nullptr);
    ForgetCrashCopy();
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

char AskLetter(std::string_view allowed) {
    for (;;) {
        const uint8_t code = UpperCharacter(ReadKeyCode());
        if (code >= 128 || allowed.find(static_cast<char>(code)) == std::string_view::npos) continue;
        const char letter = static_cast<char>(code);
        Say(AnswerColour, std::string_view(&letter, 1));
        return letter;
    }
}
