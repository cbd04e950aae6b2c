#include "mld/formats/ansi_writer.h"

#include "mld/formats/play_string_writer.h"

namespace {

constexpr std::size_t LongestString = 250;
constexpr std::string_view Opening = "\x1b[MF", Closing = "\x0e";

}  // namespace

MldResult<std::string> WriteAnsiTune(const Tune& tune) {
    MldResult<std::string> written;
    MldResult<PlayCommands> commands = PlayCommandsOf(tune);
    written.Adopt(commands);
    // Each string goes on from where the one before left the tempo, length, octave and articulation.
    const std::string_view text = commands.Output.Text;
    std::string& out = written.Output;
    std::size_t stringStart = 0, commandStart = 0;  // in text
    out += Opening;
    for (const std::size_t commandEnd : commands.Output.Ends) {
        if (Opening.size() + commandEnd - stringStart + Closing.size() > LongestString) {
            out += std::string(Closing) + std::string(Opening);
            stringStart = commandStart;
        }
        out += text.substr(commandStart, commandEnd - commandStart);
        commandStart = commandEnd;
    }
    out += std::string(Closing) + "\r\n";
    return written;
}
