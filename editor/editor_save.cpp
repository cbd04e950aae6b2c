#include "editor_save.h"

#include <string>

#include "console.h"
#include "editor_buffer.h"
#include "editor_screen.h"

namespace {

constexpr int MessageColour = Colour::LightCyan;
constexpr int FailureColour = Colour::LightRed;

// The message after a save: saved is written after the quoted name when it worked.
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

}  // namespace

bool SaveWithMessages(const String255& file, const String255& name, std::string_view during, std::string_view saved) {
    ShowFileMessage(MessageColour, "Saving ", name, during);
    const SaveOutcome outcome = SaveSongTo(file);
    ShowSaveOutcome(outcome, name, saved);
    return outcome.Saved;
}

void SaveInEditor() {
    SaveWithMessages(Editor.SongFileName, Editor.SongFileName, "", " saved.");
    ShowStatus();
}
