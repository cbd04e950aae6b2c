#include "melodium/pick_and_play.h"

#include "platform/hardware/console.h"
#include "platform/dos/files.h"
#include "platform/hardware/keyboard.h"
#include "melodium/main_menu.h"
#include "picker/picker_commands.h"
#include "picker/picker_settings.h"
#include "song/song_interpreter.h"
#include "platform/hardware/speaker.h"
#include "text/string_helpers.h"

namespace {

constexpr uint32_t MessagePauseMs = 2000;

// The picker failed before it could ask anything; opening it again would fail the same way and
// read no key, so the service says so and ends.
void ReportPickerFailure(int16_t result) {
    Say(Colour::LightRed, result == PickNoMemory ? "Not enough memory to list the songs, nothing to do."
                                                 : "The current directory cannot be read, nothing to do.");
    WriteNewLine();
    DelayMs(MessagePauseMs);
}

}  // namespace

bool PlayChosenSong(std::string_view name) {
    TextFile song;
    FileOpenRead(song, name);
    if (FileIOResult() != 0) {
        Say(Colour::LightRed, UpperText(name).View());
        WriteText(" not found, nothing to do.");
        WriteNewLine();
        DelayMs(MessagePauseMs);
        return false;
    }
    Say(Colour::LightCyan, "Now Playing \"");
    Say(Colour::Yellow, name);
    Say(Colour::LightCyan, "\"");
    WriteNewLine();
    WriteNewLine();
    // Light cyan stays current: the dots before the song's first comment are light cyan.
    PlaySongLines(song);
    WriteNewLine();
    WriteNewLine();
    Say(Colour::Yellow, "All Done.");
    WriteNewLine();
    return true;
}

void PlayPickedSongs() {
    ClearScreen();
    UseSongPickerPreset();
    for (;;) {
        ClearScreen();
        SetBreakCheck(false);
        Say(Colour::Yellow, ShortBanner);
        WriteNewLine();
        Say(Colour::LightCyan, CreditLine);
        WriteNewLine();
        WriteNewLine();
        int16_t result = PickChosen;
        const PickerPath name = PickFile("*.MLD", result);
        if (result == PickCancelled) return;
        if (result == PickNoMemory || result == PickNoDirectory) {
            ReportPickerFailure(result);
            return;
        }
        if (result != PickChosen) continue;  // no name given: the picker asks again
        if (!PlayChosenSong(name.View())) return;
    }
}
