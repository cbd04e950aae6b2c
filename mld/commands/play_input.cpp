#include "mld/commands/play_input.h"

#include <vector>

#include "song/song_interpreter.h"
#include "mld/commands/song_check.h"
#include "mld/commands/tune_import.h"
#include "mld/formats/tune_text.h"

namespace {

constexpr char CtrlZ = 26;

// Also a line meant to sound or wait that does not (TONE 10 10, WAIT 0): what its writer meant is a
// song.
bool IsSongLine(std::string_view text) {
    const String255 line(text);
    return IsCommentLine(line) || ReadToneLine(line).Sounds || ReadWaitLine(line).Waits || StartsWithVerb(line);
}

// Read as the player reads a file: a Ctrl-Z ends the data, a line keeps its first 255 characters.
std::vector<std::string_view> SongFileLines(std::string_view input) { return SplitLines(input.substr(0, input.find(CtrlZ))); }

bool HasSongLine(std::string_view input) {
    for (const std::string_view text : SongFileLines(input))
        if (IsSongLine(text)) return true;
    return false;
}

// A song whose first line holds what a tune's signature looks for (a comment with two colons, as
// ";Page: the sysop: now") is still a song: a line of a song is never a tune's signature.
bool StartsAsSong(std::string_view input) {
    for (const std::string_view text : SongFileLines(input))
        if (text.find_first_not_of(" \t") != std::string_view::npos) return IsSongLine(text);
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
    return "song" + std::string(TuneFormats().size() == 1 ? lastSeparator : separator) +
           TuneFormatNames(separator, lastSeparator);
}

PlayFormat RecognisePlayFormat(std::string_view input) {
    const TuneFormat* signature = FindTuneSignature(input);
    if (signature != nullptr && !StartsAsSong(input)) return PlayFormat{signature};
    if (HasSongLine(input)) return PlayFormat{};
    const TuneFormat* tune = RecogniseTuneFormat(input);
    return PlayFormat{tune, tune == nullptr};
}

MldResult<std::string> SongTextOf(std::string_view input, const PlayFormat& format, const std::string& inputName) {
    if (format.Unknown) {
        MldResult<std::string> none;
        none.Fail(NotReadByMld(inputName, "a song or a tune file", PlayFormatNames(", ", ", ")));
        return none;
    }
    if (format.Tune == nullptr) {
        MldResult<std::string> song;
        song.Output = input;
        return song;
    }
    return ImportTunes(input, *format.Tune, {}, inputName);
}
