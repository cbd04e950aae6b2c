#include "mld/formats/ansi_writer.h"

#include "mld/formats/play_string_writer.h"

namespace {

constexpr std::size_t LongestString = 250;
constexpr std::string_view Opening = "\x1b[MF", Closing = "\x0e";

}  // namespace

MldResult<std::string> WriteAnsiTune(const Tune& tune) {
    MldResult<std::string> written;
    MldResult<std::vector<std::string>> commands = PlayCommandsOf(tune);
    written.Adopt(commands);
    // Each string goes on from where the one before left the tempo, length, octave and articulation.
    std::string string(Opening);
    for (const std::string& command : commands.Output) {
        if (string.size() + command.size() + Closing.size() > LongestString) {
            written.Output += string + std::string(Closing);
            string = Opening;
        }
        string += command;
    }
    written.Output += string + std::string(Closing) + "\r\n";
    return written;
}
