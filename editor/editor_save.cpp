#include "editor_save.h"

#include <string>

#include "editor_buffer.h"
#include "editor_screen.h"

namespace {
constexpr int MessageColour = 11;
constexpr int FailureColour = 12;
}  // namespace

void ShowSaveOutcome(const SaveOutcome& outcome, const String255& name, std::string_view saved) {
    if (outcome.Saved) {
        ShowFileMessage(MessageColour, "", name, saved);
        return;
    }
    const std::string reason = ": " + outcome.Reason.Str() + ".";
    if (outcome.BackupFailed)
        ShowFileMessage(FailureColour, "Not saved, no backup ", outcome.FailedName, reason);
    else
        ShowFileMessage(FailureColour, "", outcome.FailedName, " not saved" + reason);
}

void SaveInEditor() {
    ShowFileMessage(MessageColour, "Saving ", Editor.SongFileName, "");
    const SaveOutcome outcome = SaveSongTo(Editor.SongFileName);
    ShowSaveOutcome(outcome, Editor.SongFileName, " saved.");
    ShowStatus();
}
