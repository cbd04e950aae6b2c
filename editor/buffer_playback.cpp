#include "buffer_playback.h"

#include <string>

#include "editor_buffer.h"
#include "keyboard.h"
#include "song_interpreter.h"
#include "speaker.h"

namespace {

// The fields after the verb: from the line's 5th character, leading blanks removed.
std::string_view RestAfterVerb(std::string_view line) {
    line.remove_prefix(line.size() < 4 ? line.size() : 4);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    return line;
}

bool Within(const SongNumber& number, int16_t low, int16_t high) {
    return !number.OutOfRange && number.Value >= low && number.Value <= high;
}

// True when the line made its sound.
bool SoundToneLine(std::string_view line) {
    const std::string_view rest = RestAfterVerb(line);
    const auto blank = rest.find(' ');
    std::string duration(blank == std::string_view::npos ? rest : rest.substr(blank));
    std::erase(duration, ' ');
    const SongNumber hz = ParseNumber(blank == std::string_view::npos ? std::string_view() : rest.substr(0, blank));
    const SongNumber hundredths = ParseNumber(duration);
    if (!Within(hz, LowestToneHz, HighestToneHz) || !Within(hundredths, 1, LongestTone)) return false;
    StartTone(static_cast<uint16_t>(hz.Value));
    DelayMs(static_cast<uint32_t>(hundredths.Value) * 10);
    StopTone();
    return true;
}

// True when the line made its pause.
bool KeepWaitLine(std::string_view line) {
    const SongNumber hundredths = ParseNumber(RestAfterVerb(line));
    if (!Within(hundredths, 1, LongestWait)) return false;
    DelayMs(static_cast<uint32_t>(hundredths.Value) * 10);
    return true;
}

}  // namespace

void PlayBuffer() {
    Editor.EditPlayAborted = false;
    for (int16_t number = 1; number <= MaxSongLines && !Editor.EditPlayAborted; ++number) {
        const SongLine& line = LineAt(number);
        if (line.Empty()) continue;
        const String255 upper = UpperCaseCopy(line.View());
        // The key is only looked at, never taken: the edit loop reads it next as a command.
        if (upper.Contains("TONE") && SoundToneLine(line.View()) && KeyWaiting()) Editor.EditPlayAborted = true;
        if (upper.Contains("WAIT") && KeepWaitLine(line.View()) && KeyWaiting()) Editor.EditPlayAborted = true;
    }
}
