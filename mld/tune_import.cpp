#include "tune_import.h"

#include "play_reader.h"
#include "rtttl_reader.h"
#include "song_writer.h"

namespace {

// Lines end in CR LF, LF or CR.
std::vector<std::string_view> SplitLines(std::string_view input) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] != '\r' && input[i] != '\n') continue;
        lines.push_back(input.substr(start, i - start));
        if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < input.size()) lines.push_back(input.substr(start));
    return lines;
}

bool Blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Located(const std::string& inputName, const TuneError& where, const char* kind) {
    return inputName + ":" + std::to_string(where.Line) + ":" + std::to_string(where.Column) + ": " + kind +
           where.Message;
}

}  // namespace

ImportedSong ImportTunes(std::string_view input, TuneFormat format, const std::string& inputName) {
    ImportedSong imported;
    const std::vector<std::string_view> lines = SplitLines(input);
    if (format == TuneFormat::Recognise) {
        format = TuneFormat::Play;
        for (const std::string_view line : lines) {
            if (Blank(line)) continue;
            if (LooksLikeRtttl(line)) format = TuneFormat::Rtttl;
            break;
        }
    }
    const std::string fallbackName = inputName == "-" ? "standard input" : BaseName(inputName);
    int tunes = 0;
    int unnamed = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (Blank(lines[i])) continue;
        const int lineNumber = static_cast<int>(i) + 1;
        Tune tune;
        TuneError error;
        const bool read = format == TuneFormat::Rtttl ? ReadRtttlTune(lines[i], lineNumber, tune, error)
                                                      : ReadPlayTune(lines[i], lineNumber, tune, error);
        if (!read) {
            imported.Messages.push_back(Located(inputName, error, ""));
            imported.Failed = true;
            continue;
        }
        ++tunes;
        if (tune.Name.empty()) {
            ++unnamed;
            tune.Name = unnamed == 1 ? fallbackName : fallbackName + " (" + std::to_string(unnamed) + ")";
        }
        const SongLines song = TuneToSongLines(tune);
        for (const TuneError& warning : song.Warnings)
            imported.Messages.push_back(Located(inputName, warning, "warning: "));
        for (const std::string& line : song.Lines) imported.Song += line + "\r\n";
    }
    if (tunes == 0 && !imported.Failed) {
        imported.Messages.push_back(inputName + ": no tune found");
        imported.Failed = true;
    }
    return imported;
}
