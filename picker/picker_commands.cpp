/*
 * Runs the picker from opening to the chosen name. PickFile sets up the shared Picker state, saves
 * the screen, loads the first listing and enters RunPicker, which reads keys and dispatches them
 * to the list view or to the command table. Commands change the directory, pattern, order or view;
 * one that ends the picker sets ChosenName and calls Choose, and the loop then leaves. ClosePicker
 * undoes what OpenPicker did and frees the listing.
 */
#include "picker/picker_commands.h"

#include "platform/dos/directories.h"
#include "platform/dos/dos_names.h"
#include "picker/entry_list.h"
#include "picker/entry_sort.h"
#include "platform/dos/heap.h"
#include "toolkit/input_field.h"
#include "toolkit/key_reader.h"
#include "picker/list_view.h"
#include "picker/picker_display.h"
#include "picker/picker_settings.h"
#include "toolkit/screen_state.h"
#include "toolkit/screen_writer.h"
#include "platform/hardware/speaker.h"
#include "text/string_helpers.h"

namespace {

constexpr uint8_t NoStartingCharacter = 0;
constexpr uint8_t FieldWidth = 53;
constexpr uint16_t NotFoundHz = 800;
constexpr uint32_t NotFoundMs = 200;

// Only marks the end: the running command still returns normally, and RunPicker sees Leave
// afterwards.
void Choose(int16_t result) {
    Picker.Result = result;
    Picker.Leave = true;
}

bool OpenPicker() {
    Picker.SavedScreen = CopyWholeScreen();
    // Nothing has been changed yet at this point, so the caller returns without ClosePicker.
    if (Picker.SavedScreen == nullptr) return false;
    Picker.SavedCursor = ReadCursor();
    HideCursor();
    return true;
}

// The order matters: the saved screen is used before its release, and the heap pages are returned
// after the listing and the screen copy are freed.
void ClosePicker() {
    if (PickerSettings.RestoreOnExit) PutScreenBack(Picker.SavedScreen);
    PlaceCursor(Picker.SavedCursor.Column, Picker.SavedCursor.Row);
    SetCursorShape(Picker.SavedCursor.Start, Picker.SavedCursor.End);
    FreeEntries();
    HeapRelease(Picker.SavedScreen);
    Picker.SavedScreen = nullptr;
    // The listing's memory goes back to the system; the DOS names given out stay for the run.
    ReturnFreeHeapPages();
    ForgetDirectoryTables();
}

void ListSpec(const String255& spec) {
    Picker.Spec = spec;
    // Splitting replaces Directory and Pattern; the old records must be gone before LoadDirectory
    // appends new ones.
    SplitSpec();
    FreeEntries();
    LoadDirectory();
}

// For callers that have set Directory or Pattern themselves; Spec is not split again.
void ListAgain() {
    FreeEntries();
    LoadDirectory();
}

// An answer of the file-name dialog: a mask is listed (false), a name is chosen (true). A drive
// alone gets the picker's fixed default mask, as a directory alone does in SplitSpec.
bool TakeAnswer(String255 answer) {
    if (answer.At(answer.Length()) == ':') answer += "*.zip";
    if (answer.Contains("*") || answer.Contains("?") || answer.At(answer.Length()) == '\\') {
        ListSpec(answer);
        return false;
    }
    // A bare name belongs to the listed directory. With a backslash or a colon the answer is taken
    // as typed.
    if (!answer.Contains("\\") && !answer.Contains(":")) {
        String255 full = Picker.Directory;
        full += answer;
        answer = full;
    }
    Picker.ChosenName = answer;
    return true;
}

// The dialog box with its input field over a copy of the screen; false without memory for it.
bool RunDialog(const char* title, String255& value) {
    uint8_t* copy = CopyWholeScreen();
    if (copy == nullptr) return false;
    const int column = DrawDialogBox(title);
    // The value is both the text the field starts with and the place its result goes.
    InputField(static_cast<uint8_t>(column), static_cast<uint8_t>(Picker.Top + 1), FieldWidth, "", value);
    RestoreWholeScreen(copy);
    return true;
}

// Valid only after a dialog that really ran, since it looks at the key that left the last input
// field.
bool FieldLeftWithEscape() { return LastFieldKey == KeyCode::Esc || LastFieldKey == KeyCode::RightButton; }

// The file-name dialog; an empty answer after Esc, the right button or without memory for it.
String255 AskFileName(uint8_t startingCharacter) {
    const bool started = startingCharacter != NoStartingCharacter;
    String255 value;
    // The key that opened the dialog becomes the first character of the name.
    if (started) value += static_cast<char>(startingCharacter);
    if (!RunDialog(started ? "  Enter filename (or Esc)  " : "  No files  - enter filename  ", value))
        return String255();
    if (FieldLeftWithEscape()) return String255();
    return value;
}

void ChangeDirectoryDialog() {
    if (!RoomForScreenCopy()) return;
    // Kept as copies, because ListSpec overwrites both and an empty listing has to be undone.
    const PickerPath directory = Picker.Directory, pattern = Picker.Pattern;
    String255 value = directory;
    value += pattern;
    if (!RunDialog("  Directory of Files  ", value) || FieldLeftWithEscape()) return;
    ListSpec(value.Copy(1, 80));
    // A listing with entries stands. Otherwise a tone sounds and the former directory is read
    // again.
    if (Picker.EntryCount != 0) return;
    StartTone(NotFoundHz);
    DelayMs(NotFoundMs);
    StopTone();
    Picker.Directory = directory;
    Picker.Pattern = pattern;
    ListAgain();
}

enum class PromptOutcome { Chosen, NoName, NewListing };

PromptOutcome NoFilesPrompt() {
    Picker.ChosenName = AskFileName(NoStartingCharacter);
    // Decided before TakeAnswer, which would turn an empty answer into the bare directory.
    if (Picker.ChosenName.Empty()) return PromptOutcome::NoName;
    return TakeAnswer(Picker.ChosenName) ? PromptOutcome::Chosen : PromptOutcome::NewListing;
}

// False when the picker is to end: a name came from the prompt, or none was given.
bool EmptyListingCheck() {
    // A new mask may find nothing either, so the question is repeated until there are entries or
    // the picker ends.
    while (Picker.EntryCount == 0) {
        switch (NoFilesPrompt()) {
        case PromptOutcome::Chosen: Choose(PickChosen); return false;
        case PromptOutcome::NoName: Choose(PickNoName); return false;
        case PromptOutcome::NewListing: break;
        }
    }
    return true;
}

void ChooseEntry(uint8_t) {
    const FileEntry* entry = EntryAt(Picker.Current);
    if (entry == nullptr) return;
    // A copy of the name, independent of the record that ListAgain releases.
    const String255 name = EntryName(Picker.Current);
    if (IsDirectory(*entry)) {
        // ".." goes up and any other directory goes down; both results end with a backslash, as
        // the listing needs.
        Picker.Directory = name == ".." ? ParentDirectory(Picker.Directory) : SubDirectory(name);
        if (PickerSettings.ReturnDirectories) {
            Picker.ChosenName = WithoutBackslash(Picker.Directory);
            Choose(PickChosen);
            return;
        }
        ListAgain();
        return;
    }
    String255 path = Picker.Directory;
    path += name;
    Picker.ChosenName = path;
    Choose(PickChosen);
}

void Cancel(uint8_t) {
    Picker.ChosenName = "";
    Choose(PickCancelled);
}

void TypedName(uint8_t code) {
    Picker.ChosenName = AskFileName(code);
    // Leaving the dialog without a name keeps the present listing.
    if (Picker.ChosenName.Empty()) return;
    if (TakeAnswer(Picker.ChosenName)) Choose(PickChosen);
}

void Reverse(uint8_t) {
    // No sorting is needed, as EntryAt walks the same links from the other end. The positions now
    // mean other entries, so the bar returns to the first.
    Picker.Forward = !Picker.Forward;
    GoTop();
}

void SortAndShow() {
    const PickerSettingsRecord& s = PickerSettings;
    // Clears the inside of the list box so that the message stands alone while the sort runs.
    FillArea(static_cast<int16_t>(Picker.Left + 1), static_cast<int16_t>(Picker.ListTop + 1),
             static_cast<int16_t>(Picker.Right - 1), static_cast<int16_t>(Picker.Bottom - 1), s.FileColor,
             s.ListBackground);
    PutText(static_cast<uint8_t>(Picker.Left + 2), static_cast<uint8_t>(Picker.ListTop + 1),
            MakeAttr(s.FileColor + 128, s.ListBackground), "Sorting files");
    SortEntries();
    // The bar goes to the top, since its old position now holds a different entry.
    Picker.First = 1;
    Picker.Current = 1;
    SetLast();
    RedrawList();
}

void SortBy(uint8_t code) {
    uint8_t key = 0;
    switch (code) {
    case KeyCode::AltN: key = SortKeys::Name; break;
    case KeyCode::AltE: key = SortKeys::Ext; break;
    case KeyCode::AltS: key = SortKeys::Size; break;
    case KeyCode::AltT: key = SortKeys::Time; break;
    case KeyCode::AltD: key = SortKeys::Dos; break;
    default: return;
    }
    // The list is already in this order, so the bar keeps its place.
    if (Picker.SortKey == key) return;
    Picker.SortKey = key;
    SortAndShow();
}

void Help(uint8_t) { ShowHelp(); }

void BackUp(uint8_t) {
    // Three characters are a drive's root such as C:\, which has no directory above.
    if (Picker.Directory.Length() <= 3) return;
    Picker.Directory = ParentDirectory(Picker.Directory);
    ListAgain();
}

void ChangeDirectory(uint8_t) { ChangeDirectoryDialog(); }
void ViewToggle(uint8_t) { ToggleView(); }
void TallWindow(uint8_t) { ToggleTall(); }

struct PickerCommand {
    uint8_t FirstCode, LastCode;
    const uint8_t PickerSettingsRecord::*Needed;  // nullptr: always allowed
    void (*Act)(uint8_t code);
};

constexpr uint8_t PickerSettingsRecord::*Always = nullptr;

// The first row whose range contains the code decides, so ranges must not overlap. Space has its
// own row and lies just outside the typing range, which starts at "!".
const PickerCommand PickerCommands[] = {
    {KeyCode::Enter, KeyCode::Enter, Always, ChooseEntry},
    {KeyCode::LeftButton, KeyCode::LeftButton, Always, ChooseEntry},
    {KeyCode::Esc, KeyCode::Esc, &PickerSettingsRecord::AllowEscape, Cancel},
    {KeyCode::RightButton, KeyCode::RightButton, &PickerSettingsRecord::AllowEscape, Cancel},
    {' ', ' ', &PickerSettingsRecord::AllowViewToggle, ViewToggle},
    {'!', '~', &PickerSettingsRecord::AllowTyping, TypedName},
    {KeyCode::AltZ, KeyCode::AltZ, &PickerSettingsRecord::AllowTall, TallWindow},
    {KeyCode::AltO, KeyCode::AltO, &PickerSettingsRecord::AllowSorting, Reverse},
    {KeyCode::AltN, KeyCode::AltN, &PickerSettingsRecord::AllowSorting, SortBy},
    {KeyCode::AltE, KeyCode::AltE, &PickerSettingsRecord::AllowSorting, SortBy},
    {KeyCode::AltS, KeyCode::AltS, &PickerSettingsRecord::AllowSorting, SortBy},
    {KeyCode::AltT, KeyCode::AltT, &PickerSettingsRecord::AllowSorting, SortBy},
    {KeyCode::AltD, KeyCode::AltD, &PickerSettingsRecord::AllowSorting, SortBy},
    {KeyCode::F1, KeyCode::F1, &PickerSettingsRecord::AllowHelp, Help},
    {KeyCode::AltB, KeyCode::AltB, &PickerSettingsRecord::AllowDirectoryChange, BackUp},
    {KeyCode::AltC, KeyCode::AltC, &PickerSettingsRecord::AllowDirectoryChange, ChangeDirectory},
};

// The bar's keys are those of the list view's table; the others are in the table above.
void Dispatch(uint8_t code) {
    if (MoveBar(code)) return;
    for (const PickerCommand& command : PickerCommands) {
        if (code < command.FirstCode || code > command.LastCode) continue;
        // A command whose setting is off is ignored, and the search stops there as well.
        if (command.Needed == Always || PickerSettings.*command.Needed) command.Act(code);
        return;
    }
}

void RunPicker() {
    Picker.Leave = false;
    if (!EmptyListingCheck()) return;
    for (;;) {
        // Letters arrive in upper case, so a typed name starts with a capital.
        Dispatch(UpperCharacter(ReadKeyCode()));
        // The command may have led to a directory without matching entries, and the next key needs
        // a listing to act on.
        if (!EmptyListingCheck()) return;
        if (Picker.Leave) return;
    }
}

}  // namespace

// The window is drawn before the scan, which writes its progress text into it. The list must be
// empty on entry.
void LoadDirectory() {
    DrawWindow();
    ScanDirectory();
    DrawHeader();
    // Entries arrive in reading order, so this key needs no sort.
    if (Picker.SortKey != SortKeys::Dos) SortEntries();
    if (Picker.EntryCount == 0)
        PutText(static_cast<uint8_t>(Picker.Left + 2), static_cast<uint8_t>(Picker.ListTop + 1),
                MakeAttr(PickerSettings.FileColor, PickerSettings.ListBackground), "No files ... ");
    else
        GoTop();
}

PickerPath PickFile(const String255& mask, int16_t& result) {
    // Starts from a blank state, so nothing of an earlier call remains in the list or the result.
    Picker = PickerStateRecord{};
    Picker.Spec = mask.Copy(1, 80);
    OutOfMemory = false;
    Picker.Detailed = PickerSettings.StartDetailed;
    Picker.Forward = PickerSettings.InitialOrder == 1;
    Picker.SortKey = PickerSettings.InitialSortKey;
    if (!OpenPicker()) {
        result = PickNoMemory;
        return PickerPath();
    }
    String255 current;
    // Drive 0 is the current one. The picker is already open here, so a failure must close it
    // before returning.
    if (GetCurrentDirectory(0, current) != 0) {
        ClosePicker();
        result = PickNoDirectory;
        return PickerPath();
    }
    Picker.StartDirectory = current;
    Picker.Result = PickChosen;
    // Needs StartDirectory, which completes a mask that names no directory.
    SplitSpec();
    ComputeGeometry();
    // Remembered before the tall window can change Bottom; ToggleTall returns to it.
    Picker.NormalBottom = Picker.Bottom;
    LoadDirectory();
    // Running short of memory while reading the first listing ends the picker before a key is
    // read.
    if (OutOfMemory) {
        Picker.Result = PickNoMemory;
    } else {
        RunPicker();
    }
    ClosePicker();
    result = Picker.Result;
    // The name is handed out only with PickChosen; other results come with an empty path.
    return result == PickChosen ? Picker.ChosenName : PickerPath();
}
