#include "mld/formats/ansi_writer.h"

#include "mld/formats/play_string_writer.h"

namespace {

constexpr std::size_t LongestString = 250;
constexpr std::string_view Closing = "\x0e\x0f";

MldResult<std::string> WriteIntroduced(const Tune& tune, std::string_view opening) {
    MldResult<std::string> written;
    MldResult<std::vector<std::string>> commands = PlayCommandsOf(tune);
    written.Adopt(commands);
    // The first command is the tempo: every string begins with it, so that no note's letter ever
    // follows the introducer (ESC [ M F would read as PLAY's MF).
    const std::string tempo = commands.Output.empty() ? std::string() : commands.Output.front();
    std::string string = std::string(opening) + tempo;
    for (std::size_t i = 1; i < commands.Output.size(); ++i) {
        const std::string& command = commands.Output[i];
        if (string.size() + command.size() + Closing.size() > LongestString) {
            written.Output += string + std::string(Closing);
            string = std::string(opening) + tempo;
        }
        string += command;
    }
    written.Output += string + std::string(Closing) + "\r\n";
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
