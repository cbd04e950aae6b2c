#include "mld/commands/tune_import.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "mld/output_file.h"
#include "mld/formats/song_writer.h"

namespace {

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Located(const std::string& inputName, const TuneError& where, const char* kind) {
    if (where.Line == 0 && where.ByteOffset < 0) return inputName + ": " + kind + where.Message;
    if (where.ByteOffset >= 0) return inputName + ": byte " + std::to_string(where.ByteOffset) + ": " + kind + where.Message;
    return inputName + ":" + std::to_string(where.Line) + ":" + std::to_string(where.Column) + ": " + kind +
           where.Message;
}

}  // namespace

MldResult<std::vector<ImportedSong>> ImportSongs(std::string_view input, const TuneFormat& format,
                                                 const TuneChoice& choice, const std::string& inputName) {
    MldResult<std::vector<ImportedSong>> imported;
    const std::string fallbackName = inputName == "-" ? "standard input" : BaseName(inputName);
    int unnamed = 0;
    for (TuneRead& read : format.Read(input, choice)) {
        for (const TuneError& warning : read.Warnings) imported.Warn(Located(inputName, warning, "warning: "));
        if (read.Error) {
            imported.Fail(Located(inputName, *read.Error, ""));
            continue;
        }
        Tune& tune = read.Found;
        ImportedSong song{tune.Name, ""};
        if (tune.Name.empty()) {
            ++unnamed;
            tune.Name = unnamed == 1 ? fallbackName : fallbackName + " (" + std::to_string(unnamed) + ")";
        }
        const SongLines lines = TuneToSongLines(tune);
        for (const TuneError& warning : lines.Warnings) imported.Warn(Located(inputName, warning, "warning: "));
        for (const std::string& line : lines.Lines) song.Text += line + "\r\n";
        imported.Output.push_back(std::move(song));
    }
    if (imported.Output.empty() && !imported.Failed) imported.Fail(inputName + ": no tune found");
    return imported;
}

MldResult<std::string> ImportTunes(std::string_view input, const TuneFormat& format, const TuneChoice& choice,
                                   const std::string& inputName) {
    MldResult<std::string> joined;
    MldResult<std::vector<ImportedSong>> songs = ImportSongs(input, format, choice, inputName);
    joined.Adopt(songs);
    for (const ImportedSong& song : songs.Output) joined.Output += song.Text;
    return joined;
}

std::string SongFileNameOf(const std::string& tuneName, int number) {
    std::string stem;
    for (const char c : tuneName)
        if (std::isalnum(static_cast<unsigned char>(c)) && stem.size() < 8)
            stem += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (stem.empty()) stem = "TUNE";
    if (number > 0) {
        // A name that ends in a number goes on counting from it.
        std::size_t digits = stem.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(stem[digits - 1]))) --digits;
        const long own = digits < stem.size() ? std::stol(stem.substr(digits)) : 0;
        const std::string count = std::to_string(own + number);
        stem = stem.substr(0, std::min(digits, 8 - std::min<std::size_t>(count.size(), 8))) + count;
    }
    return stem + ".MLD";
}

MldResult<std::vector<std::string>> WriteSongsApart(const std::vector<ImportedSong>& songs, const std::string& directory) {
    MldResult<std::vector<std::string>> written;
    struct stat info {};
    if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        written.Fail(directory + ": " + (errno == 0 || S_ISREG(info.st_mode) ? "is not a directory" : std::strerror(errno)));
        return written;
    }
    const std::string prefix = directory.ends_with('/') ? directory : directory + "/";
    for (const ImportedSong& song : songs) {
        auto nameFor = [&](int number) { return prefix + SongFileNameOf(song.TuneName, number); };
        MldResult<std::string> file = WriteNewFile(nameFor, 10000, song.Text);
        if (!written.Adopt(file)) written.Output.push_back(file.Output);
    }
    return written;
}
