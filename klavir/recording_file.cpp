#include "klavir/recording_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/host/printable_text.h"
#include "platform/safe_files/crash_copy.h"
#include "platform/safe_files/safe_write.h"
#include "platform/safe_files/state_directory.h"

namespace {

constexpr int MostFreeNames = 99;
// The mark of a recording's temporaries: a song that a kill left in one is the user's, not stale.
constexpr std::string_view RecordingMark = ".~recording~";

// Everything a crash handler touches, prepared beforehand as plain memory.
struct SongCrashCopy {
    CrashCopyPlace Places[2];  // the choices of state directory
    CopyProperties Song;
    NoteLine<PATH_MAX + 128> Note;
};

SongCrashCopy Crash;

std::size_t NameStart(std::string_view path) { return path.rfind('/') + 1; }

// Where the extension starts (the dot), or the end of the path when the name has none; a name's
// leading dot does not start one.
std::size_t ExtensionStart(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    return dot != std::string_view::npos && dot > NameStart(path) ? dot : path.size();
}

std::string Shown(std::string_view path) { return PrintableText(path); }

std::string Reason(int error) { return std::strerror(error); }

int WriteNewFile(const std::string& path, const std::string& text, mode_t mode) {
    NewFile file;
    if (const int error = OpenNewFile(path, file, RecordingMark); error != 0) return error;
    fchmod(file.Descriptor, mode);
    if (const int error = WriteAll(file.Descriptor, text.data(), text.size()); error != 0) {
        AbandonNewFile(file);
        return error;
    }
    return FinishNewFile(file, false);
}

// path with -n before its extension.
std::string NumberedName(const std::string& path, int n) {
    const std::size_t extension = ExtensionStart(path);
    return path.substr(0, extension) + "-" + std::to_string(n) + path.substr(extension);
}

// path, else NAME-n.EXT beside it for the first n free; the name written, or empty and the errno.
std::string WriteUnderFreeName(const std::string& path, const std::string& text, mode_t mode, int& error) {
    error = WriteNewFile(path, text, mode);
    for (int n = 1; error == EEXIST && n <= MostFreeNames; ++n) {
        const std::string other = NumberedName(path, n);
        error = WriteNewFile(other, text, mode);
        if (error == 0) return other;
    }
    return error == 0 ? path : std::string();
}

}  // namespace

std::string SongFilePath(std::string_view song) {
    std::string path(song);
    if (ExtensionStart(path) == path.size() && NameStart(path) < path.size()) path += ".MLD";
    return path;
}

std::string SongFileRefusal(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) return Shown(path) + ": the file exists, and a recording never replaces one";
    if (errno != ENOENT) return Shown(path) + ": " + Reason(errno);
    NewFile probe;
    if (const int error = OpenNewFile(path, probe, RecordingMark); error != 0)
        return Shown(path) + ": no song can be written there: " + Reason(error);
    AbandonNewFile(probe);
    return std::string();
}

SongFileOutcome WriteSongFile(const std::string& path, const std::string& text, mode_t mode) {
    SongFileOutcome outcome;
    int error = 0;
    const std::string written = WriteUnderFreeName(path, text, mode, error);
    if (!written.empty()) {
        outcome.Written = true;
        outcome.Note = written == path ? "the song is in " + Shown(path)
                                       : Shown(path) + " appeared meanwhile; the song is in " + Shown(written);
        return outcome;
    }
    outcome.Note = Shown(path) + ": the song could not be written: " + Reason(error);
    const std::string state = StateDirectory();
    int keptError = 0;
    const std::string kept =
        state.empty() ? std::string() : WriteUnderFreeName(state + "/" + path.substr(NameStart(path)), text, mode, keptError);
    outcome.Note += kept.empty() ? "; it is lost" : "; it was kept in " + Shown(kept);
    return outcome;
}

std::vector<std::string> UnfinishedRecordings(const std::string& path) {
    return AbandonedTemporaries(path.substr(0, NameStart(path)), RecordingMark);
}

void PrepareSongCrashCopy(const std::string& path, mode_t mode) {
    const std::string name = path.substr(NameStart(path));
    const std::vector<std::string> states = StateDirectoryChoices();
    for (std::size_t i = 0; i < std::size(Crash.Places); ++i) {
        Crash.Places[i] = CrashCopyPlace{};
        if (i >= states.size() || name.empty()) continue;
        const std::string kept = states[i] + "/" + name;
        // One left by a crash whose copy could not be finished is of no use now.
        RemoveStaleTemporaries(kept);
        std::vector<std::string> names{kept};
        for (int n = 1; n < CrashCopyNames; ++n) names.push_back(NumberedName(kept, n));
        PrepareCrashCopyPlace(Crash.Places[i], states[i], TemporaryPrefix(kept) + "CRASH_", names);
    }
    Crash.Song = CopyProperties{};
    Crash.Song.Mode = mode;
}

const char* KeepSongAfterCrash(bool (*write)(int descriptor)) {
    const char* kept = WriteCrashCopy(Crash.Places, std::size(Crash.Places), Crash.Song, write);
    return Crash.Note.SayName("crashed; the recording was kept in ", kept,
                              "crashed; the recording is lost: it could not be written in the state directory");
}
