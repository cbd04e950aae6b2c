#include "mld/formats/ansi_writer.h"

#include "mld/formats/play_string_writer.h"

namespace {

constexpr std::size_t LongestString = 250;
constexpr std::string_view Closing = "\x0e\x0f";

MldResult<std::string> WriteIntroduced(const Tune& tune, std::string_view opening) {
    MldResult<std::string> written;
    MldResult<PlayCommands> commands = PlayCommandsOf(tune);
    written.Adopt(commands);
    // Each string goes on from where the one before left the length, octave and articulation. The
    // first command is the tempo: every string begins with it, so that no note's letter ever
    // follows the introducer (ESC [ M F would read as PLAY's MF).
    const std::string_view text = commands.Output.Text;
    const std::vector<std::size_t>& ends = commands.Output.Ends;
    const std::string tempo(ends.empty() ? std::string_view() : text.substr(0, ends.front()));
    std::string& out = written.Output;
    std::size_t stringLength = opening.size() + tempo.size();
    out += std::string(opening) + tempo;
    for (std::size_t i = 1; i < ends.size(); ++i) {
        const std::string_view command = text.substr(ends[i - 1], ends[i] - ends[i - 1]);
        if (stringLength + command.size() + Closing.size() > LongestString) {
            out += std::string(Closing) + std::string(opening) + tempo;
            stringLength = opening.size() + tempo.size();
        }
        out += command;
        stringLength += command.size();
    }
    out += std::string(Closing) + "\r\n";
    return written;
}

MldResult<std::string> WriteAnsiTuneM(const Tune& tune) { return WriteIntroduced(tune, "\x1b[M"); }
MldResult<std::string> WriteAnsiTuneN(const Tune& tune) { return WriteIntroduced(tune, "\x1b[N"); }

}  // namespace

std::optional<AnsiIntroducer> AnsiIntroducerNamed(std::string_view name) {
    if (name == "bar") return AnsiIntroducer::Bar;
    if (name == "M") return AnsiIntroducer::M;
    if (name == "N") return AnsiIntroducer::N;
    return std::nullopt;
}

MldResult<std::string> WriteAnsiTune(const Tune& tune) { return WriteIntroduced(tune, "\x1b[|"); }

MldResult<std::string> (*AnsiWriterWith(AnsiIntroducer introducer))(const Tune&) {
    switch (introducer) {
    case AnsiIntroducer::M: return WriteAnsiTuneM;
    case AnsiIntroducer::N: return WriteAnsiTuneN;
    case AnsiIntroducer::Bar: break;
    }
    return WriteAnsiTune;
}
