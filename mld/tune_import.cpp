/*
 * Turns the tunes that a format's reader finds into song lines, one tune after the other, with
 * errors and warnings placed as name:line:column.
 */
#include "tune_import.h"

#include "song_writer.h"

namespace {

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Located(const std::string& inputName, const TuneError& where, const char* kind) {
    return inputName + ":" + std::to_string(where.Line) + ":" + std::to_string(where.Column) + ": " + kind +
           where.Message;
}

}  // namespace

MldResult<std::string> ImportTunes(std::string_view input, const TuneFormat& format, const std::string& inputName) {
    MldResult<std::string> imported;
    const std::string fallbackName = inputName == "-" ? "standard input" : BaseName(inputName);
    int tunes = 0;
    int unnamed = 0;
    for (TuneRead& read : format.Read(input)) {
        if (read.Error) {
            // One unreadable tune marks the whole import as failed, but the loop goes on so that
            // later tunes are converted and their errors reported.
            imported.Fail(Located(inputName, *read.Error, ""));
            continue;
        }
        Tune& tune = read.Found;
        ++tunes;
        if (tune.Name.empty()) {
            ++unnamed;
            // The first unnamed tune of x.txt is called "x.txt", the second "x.txt (2)"; named
            // tunes do not count.
            tune.Name = unnamed == 1 ? fallbackName : fallbackName + " (" + std::to_string(unnamed) + ")";
        }
        const SongLines song = TuneToSongLines(tune);
        for (const TuneError& warning : song.Warnings) imported.Warn(Located(inputName, warning, "warning: "));
        for (const std::string& line : song.Lines) imported.Output += line + "\r\n";
    }
    // Skipped after a read error, which already explains the missing tune.
    if (tunes == 0 && !imported.Failed) imported.Fail(inputName + ": no tune found");
    return imported;
}
