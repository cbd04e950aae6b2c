#include "editor/editor_save.h"

#include <string>

#include "platform/hardware/console.h"
#include "editor/editor_buffer.h"
#include "editor/editor_screen.h"
#include "editor/emergency_copy.h"
#include "platform/host/printable_text.h"
#include "text/string_helpers.h"

namespace {

constexpr int MessageColour = Colour::LightCyan;
constexpr int FailureColour = Colour::LightRed;

struct EditorSaveState {
    bool LeftANote = false;
};

EditorSaveState LastSave;

// A message naming a file: a DOS name as row 3 shows names, a host path (outside the drives) as it
// is, with what could act on the terminal made safe, its left part dropped when it does not fit.
void ShowNamedMessage(int colour, std::string_view before, const std::string& name, std::string_view after) {
    if (name.find('/') == std::string::npos) {
        ShowFileMessage(colour, before, String255(name), after);
        return;
    }
    const int room = MessageRowColumns - static_cast<int>(before.size() + after.size()) - 2;
    ClearMessageRow();
    SetTextColor(colour);
    WriteText(before);
    WriteText("\"");
    WriteText(NameThatFits(String255(PrintableText(name)), room));
    WriteText("\"");
    WriteText(after);
}

// The file that failed and why, then where its text went instead: the file's name is left out when
// the whole would not fit on the row, so that the place is always shown whole.
void ShowKeptInstead(const String255& file, const std::string& reason, const std::string& kept) {
    const std::string named = "\"" + UpperText(file).Str() + "\" not saved: " + reason + "; kept as ";
    const bool fits = named.size() + kept.size() + 3 <= MessageRowColumns;
    ShowNamedMessage(FailureColour, fits ? named : "Not saved (" + reason + "); kept as ", kept, ".");
}

// The message after a save: saved is written after the quoted name when it worked.
void ShowSaveOutcome(const SaveOutcome& outcome, const String255& name, std::string_view saved) {
    const std::string reason = outcome.Reason.Str();
    const std::string& copy = outcome.Copy;
    switch (outcome.What) {
    case SaveResult::Saved:
        ShowFileMessage(MessageColour, "", name, saved);
        return;
    case SaveResult::SavedChangedKept:
        ShowNamedMessage(MessageColour, "Saved; version changed on disk kept as ", copy, ".");
        return;
    case SaveResult::SavedCutKept:
        ShowNamedMessage(MessageColour, "Saved; the whole old version kept as ", copy, ".");
        return;
    case SaveResult::SavedInPlace:
        ShowNamedMessage(MessageColour, "Saved in place; the old version kept as ", copy, ".");
        return;
    case SaveResult::SavedCloseFailed:
        ShowNamedMessage(FailureColour, "Saved, but close failed (" + reason + "); old in ", copy, ".");
        return;
    case SaveResult::NoBackup:
        ShowFileMessage(FailureColour, "Not saved, no backup ", outcome.File, ": " + reason + ".");
        return;
    case SaveResult::KeptInstead:
        ShowKeptInstead(outcome.File, reason, copy);
        return;
    case SaveResult::PutBack:
        ShowNamedMessage(FailureColour, "Not saved (" + reason + "); put back from ", copy, ".");
        return;
    case SaveResult::OldVersionKept:
        ShowNamedMessage(FailureColour, "Not saved (" + reason + "); old version in ", copy, ".");
        return;
    case SaveResult::NotSaved:
        ShowFileMessage(FailureColour, "", outcome.File, " not saved: " + reason + ".");
        return;
    }
}

// A failed save of the song (not of CHAT.DAT, which the song's save came before): the name of the
// copy its text was kept in; empty when there is none.
std::string KeepFailedText(const String255& file, const SaveOutcome& outcome) {
    if (outcome.Saved() || UpperText(file) != UpperText(Editor.SongFileName)) return std::string();
    return KeepTextOfFailedSave(outcome.What == SaveResult::KeptInstead ? outcome.Copy : std::string());
}

// Why the song was not saved and where its text is; and where the old version is when the write
// may have spoilt the file.
void ShowTextKept(const String255& file, const SaveOutcome& failed, const std::string& kept) {
    if (failed.What != SaveResult::OldVersionKept) {
        ShowKeptInstead(file, failed.Reason.Str(), kept);
        return;
    }
    const std::string before = "Not saved; text in \"", between = "\", old in \"", after = "\".";
    const int room = MessageRowColumns - static_cast<int>(before.size() + between.size() + after.size());
    const auto fitted = [room](const std::string& name) {
        return NameThatFits(String255(PrintableText(name)), room / 2).Str();
    };
    ClearMessageRow();
    Say(FailureColour, before + fitted(kept) + between + fitted(failed.Copy) + after);
}

}  // namespace

SaveOutcome SaveWithMessages(const String255& file, const String255& name, std::string_view during,
                             std::string_view saved) {
    ShowFileMessage(MessageColour, "Saving ", name, during);
    const SaveOutcome outcome = SaveSongTo(file);
    const std::string kept = KeepFailedText(file, outcome);
    PrepareCrashCopy();  // the names free for a copy may have changed
    if (kept.empty()) ShowSaveOutcome(outcome, name, saved);
    else ShowTextKept(file, outcome, kept);
    LastSave.LeftANote = outcome.Saved() && outcome.What != SaveResult::Saved;
    return outcome;
}

void ShowSavedAgain(const SaveOutcome& outcome, const String255& name, std::string_view saved) {
    ShowSaveOutcome(outcome, name, saved);
}

bool SaveLeftANote() { return LastSave.LeftANote; }

void SaveInEditor() {
    SaveWithMessages(Editor.SongFileName, Editor.SongFileName, "", " saved.");
    ShowStatus();
}

bool ShowLoadNote() {
    const String255 note = LoadNote();
    if (note.Empty()) return false;
    const int column = CursorColumn();
    const int row = CursorRow();
    ClearMessageRow();
    SetTextColor(FailureColour);
    WriteText(note.Copy(1, MessageRowColumns));
    MoveCursor(column, row);
    return true;
}

void ClearLoadNote() {
    const int column = CursorColumn();
    const int row = CursorRow();
    DrawTitle();
    MoveCursor(column, row);
}
