/*
 * Turns tunes of a public format into song text with CR LF lines, and writes songs out as separate
 * files. ImportSongs is the core: the format's reader yields tunes or errors, each good tune
 * becomes song lines, and the warnings of reading and converting are pooled until the end.
 * ImportTunes joins those songs into one text, while WriteSongsApart gives each its own file,
 * named by SongFileNameOf. One bad tune or failed write marks the result as failed but does not
 * stop the others.
 */
#include "mld/commands/tune_import.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "mld/output_file.h"
#include "mld/formats/song_writer.h"
#include "song_format/song_format.h"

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

// "1,851"
std::string CountText(std::size_t count) {
    std::string digits = std::to_string(count);
    // Works from the right, so the positions still to come do not shift: 1234567 becomes 1234,567
    // and then 1,234,567. Three digits or fewer stay as they are.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

// The same precedence as in Located, for use inside a sentence; empty when no place is known.
std::string PlaceText(const TuneError& where) {
    if (where.ByteOffset >= 0) return "byte " + std::to_string(where.ByteOffset);
    if (where.Line > 0) return "line " + std::to_string(where.Line) + ", column " + std::to_string(where.Column);
    return "";
}

// The warnings of one input, one line for each kind: a warning alone as it is, several of a kind
// counted, with the place of the first. Kinds in the order they first came.
void WarnByKind(MldResult<std::vector<ImportedSong>>& imported, const std::string& inputName,
                const std::vector<TuneError>& warnings) {
    // Points into warnings, which must stay unchanged while this list is in use.
    std::vector<std::pair<const TuneError*, std::size_t>> kinds;  // the first of each and how many
    for (const TuneError& warning : warnings) {
        auto same = std::find_if(kinds.begin(), kinds.end(), [&](const auto& kind) {
            // A warning without a summary matches nothing, not even another such one, so it always
            // stands alone and is printed in full.
            return !warning.Summary.empty() && kind.first->Summary == warning.Summary;
        });
        if (same == kinds.end()) kinds.push_back({&warning, 1});
        else ++same->second;
    }
    for (const auto& [first, count] : kinds) {
        if (count == 1) {
            imported.Warn(Located(inputName, *first, "warning: "));
            continue;
        }
        const std::string place = PlaceText(*first);
        imported.Warn(inputName + ": warning: " + CountText(count) + " " + first->Summary +
                      (place.empty() ? "" : ", the first at " + place));
    }
}

}  // namespace

MldResult<std::vector<ImportedSong>> ImportSongs(std::string_view input, const TuneFormat& format,
                                                 const TuneChoice& choice, const std::string& inputName) {
    MldResult<std::vector<ImportedSong>> imported;
    const std::string fallbackName = inputName == "-" ? "standard input" : BaseName(inputName);
    int unnamed = 0;
    std::vector<TuneError> warnings;
    for (TuneRead& read : format.Read(input, choice)) {
        // Taken before the error check, so the warnings of a tune that then fails are still shown.
        warnings.insert(warnings.end(), read.Warnings.begin(), read.Warnings.end());
        if (read.Error) {
            imported.Fail(Located(inputName, *read.Error, ""));
            continue;
        }
        Tune& tune = read.Found;
        // Keeps the tune's own name, even if empty, before the fallback is filled in below. The
        // file name is later made from this one, the song's comment from the fallback.
        ImportedSong song{tune.Name, ""};
        if (tune.Name.empty()) {
            ++unnamed;
            // The first unnamed tune of a.abc is called "a.abc", the second "a.abc (2)"; named
            // tunes between them do not count.
            tune.Name = unnamed == 1 ? fallbackName : fallbackName + " (" + std::to_string(unnamed) + ")";
        }
        const SongLines lines = TuneToSongLines(tune);
        warnings.insert(warnings.end(), lines.Warnings.begin(), lines.Warnings.end());
        for (const std::string& line : lines.Lines) song.Text += line + "\r\n";
        imported.Output.push_back(std::move(song));
    }
    // Called once for the whole input, so the same warning from several tunes is counted on one
    // line.
    WarnByKind(imported, inputName, warnings);
    // Said only when nothing else failed: if every tune had an error, those messages already
    // explain the empty result.
    if (imported.Output.empty() && !imported.Failed) imported.Fail(inputName + ": no tune found");
    return imported;
}

std::optional<std::string> CutByTheEditor(const std::string& songText, const std::string& songName) {
    // Counts line feeds, so text after the last one is not counted as a line. A song of exactly
    // EditableSongLines lines gets no warning.
    const auto lines = static_cast<std::size_t>(std::count(songText.begin(), songText.end(), '\n'));
    if (lines <= static_cast<std::size_t>(EditableSongLines)) return std::nullopt;
    return songName + ": warning: the song has " + CountText(lines) + " lines; melodium's editor keeps the first " +
           std::to_string(EditableSongLines) + " (melodium and mld play it whole)";
}

MldResult<std::string> ImportTunes(std::string_view input, const TuneFormat& format, const TuneChoice& choice,
                                   const std::string& inputName) {
    MldResult<std::string> joined;
    MldResult<std::vector<ImportedSong>> songs = ImportSongs(input, format, choice, inputName);
    // The answer is ignored on purpose: a failure is carried over, but the tunes that could be
    // read are still joined.
    joined.Adopt(songs);
    for (const ImportedSong& song : songs.Output) joined.Output += song.Text;
    return joined;
}

std::string SongFileNameOf(const std::string& tuneName, int number) {
    std::string stem;
    // The casts matter because the character functions are undefined for negative values, which a
    // plain char can have. "Jingle Bells" gives JINGLEBE.
    for (const char c : tuneName)
        if (std::isalnum(static_cast<unsigned char>(c)) && stem.size() < 8)
            stem += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (stem.empty()) stem = "TUNE";
    if (number > 0) {
        // A name that ends in a number goes on counting from it.
        std::size_t digits = stem.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(stem[digits - 1]))) --digits;
        // The number is added to the one the name ends in: TUNE7 with number 2 becomes TUNE9. The
        // stem has at most 8 digits, so stol cannot overflow.
        const long own = digits < stem.size() ? std::stol(stem.substr(digits)) : 0;
        const std::string count = std::to_string(own + number);
        // Letters give way so that the count fits into 8 characters: JINGLEBE with 12 becomes
        // JINGLE12.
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
        // WriteNewFile gets this function instead of a finished path, so it can ask for another
        // numbered name for the same song.
        auto nameFor = [&](int number) { return prefix + SongFileNameOf(song.TuneName, number); };
        MldResult<std::string> file = WriteNewFile(nameFor, 10000, song.Text);
        // A song that could not be written is left out of the returned paths, and the next one is
        // still tried.
        if (written.Adopt(file)) continue;
        written.Output.push_back(file.Output);
        // Only a warning, naming the path just written: the file holds the whole song.
        if (const std::optional<std::string> cut = CutByTheEditor(song.Text, file.Output)) written.Warn(*cut);
    }
    return written;
}
