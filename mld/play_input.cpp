/*
 * Tells songs from tune formats and turns either into song text. A PlayFormat without a Tune means
 * a song throughout: SongTextOf passes such input on unchanged and hands the rest to ImportTunes.
 */
#include "play_input.h"

#include "song_interpreter.h"
#include "tune_import.h"
#include "tune_text.h"

namespace {

constexpr char CtrlZ = 26;

// Read as the player reads a file: a Ctrl-Z ends the data, a line keeps its first 255 characters.
bool HasSongLine(std::string_view input) {
    // Without a Ctrl-Z find gives npos, and substr keeps the whole input.
    input = input.substr(0, input.find(CtrlZ));
    for (const std::string_view text : SplitLines(input)) {
        const String255 line(text);
        if (IsCommentLine(line) || ReadToneLine(line).Sounds || ReadWaitLine(line).Waits) return true;
    }
    return false;
}

}  // namespace

std::optional<PlayFormat> FindPlayFormat(std::string_view name) {
    if (name == "song") return PlayFormat{};
    const TuneFormat* tune = FindTuneFormat(name);
    if (tune == nullptr) return std::nullopt;
    return PlayFormat{tune};
}

std::string PlayFormatNames(std::string_view separator, std::string_view lastSeparator) {
    // With a single tune format, "song" is next to last, so the last separator already follows it.
    return "song" + std::string(TuneFormats().size() == 1 ? lastSeparator : separator) +
           TuneFormatNames(separator, lastSeparator);
}

// A signature decides before any line is tried as a song's; RecogniseTuneFormat takes whatever is
// left, so every input gets a format.
PlayFormat RecognisePlayFormat(std::string_view input) {
    if (const TuneFormat* signature = FindTuneSignature(input)) return PlayFormat{signature};
    if (HasSongLine(input)) return PlayFormat{};
    return PlayFormat{&RecogniseTuneFormat(input)};
}

MldResult<std::string> SongTextOf(std::string_view input, const PlayFormat& format, const std::string& inputName) {
    if (format.Tune == nullptr) {
        MldResult<std::string> song;
        song.Output = input;
        return song;
    }
    return ImportTunes(input, *format.Tune, inputName);
}
