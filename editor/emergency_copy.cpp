#include "editor/emergency_copy.h"

#include <string>
#include <vector>

#include "platform/dos/directories.h"
#include "editor/editor_buffer.h"
#include "platform/hardware/exit.h"
#include "platform/dos/files.h"
#include "platform/host/printable_text.h"
#include "platform/safe_files/crash_copy.h"
#include "platform/safe_files/safe_write.h"
#include "editor/song_file.h"
#include "platform/safe_files/state_directory.h"

namespace {

// Everything the crash handler touches, prepared beforehand as plain memory.
struct CrashCopyState {
    CrashCopyPlace Places[3];  // beside the song, then the choices of state directory
    CopyProperties Song;       // what the copy takes from the song
    NoteLine<PATH_MAX + 128> Note;
};

CrashCopyState Crash;

bool WriteAllLines(int fd) {
    int16_t last = MaxSongLines;
    while (last > 0 && LineAt(last).Empty()) --last;
    for (int16_t n = 1; n <= last; ++n) {
        const SongLine& line = LineAt(n);
        if (WriteAll(fd, line.View().data(), line.View().size()) != 0 || WriteAll(fd, "\r\n", 2) != 0) return false;
    }
    return true;
}

// Runs in a signal handler: only the prepared memory and async-signal-safe calls.
const char* KeepSongAfterCrash() {
    if (!Editor.UnsavedChanges) return nullptr;
    const char* copy = WriteCrashCopy(Crash.Places, std::size(Crash.Places), Crash.Song, WriteAllLines);
    return Crash.Note.SayName("crashed; the unsaved song was written to ", copy,
                              "crashed; the unsaved changes are lost: no copy of the song could be written");
}

// NAME.SAV, NAME.SV1 to NAME.SV9 for base (the copy's path without its extension), written first
// to a temporary of their own; directory: the state directory to make, or empty.
void Prepare(CrashCopyPlace& place, const std::string& base, const std::string& directory = {}) {
    place = CrashCopyPlace{};
    if (base.empty()) return;
    // One left by a crash whose copy could not be finished is of no use now.
    RemoveStaleTemporaries(base + ".SAV");
    std::vector<std::string> names{base + ".SAV"};
    for (int number = 1; number <= 9; ++number) names.push_back(base + ".SV" + std::to_string(number));
    PrepareCrashCopyPlace(place, directory, TemporaryPrefix(base + ".SAV") + "CRASH_", names);
}

// The host file of a copy as a message names it: a DOS name beside the song, or a host path.
std::string HostPathOfCopy(const std::string& shown) {
    return shown.find('/') != std::string::npos ? shown : FileHostPath(shown);
}

// The buffer over the copy at hostPath, which keeps what it is; false, the copy left as it was,
// when the write failed or the copy is gone or no longer a plain file.
bool RewriteCopy(const std::string& hostPath) {
    struct stat old {};
    if (lstat(hostPath.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return false;
    NewFile file;
    if (OpenNewFile(hostPath, file) != 0) return false;
    CopyFileProperties(hostPath, old, file.Descriptor);  // what it cannot give stays private
    if (!WriteAllLines(file.Descriptor)) {
        AbandonNewFile(file);
        return false;
    }
    return FinishNewFile(file, true) == 0;
}

}  // namespace

std::string KeepTextOfFailedSave(const std::string& madeBySave) {
    if (!Editor.FailedSaveCopyPath.empty() && RewriteCopy(Editor.FailedSaveCopyPath)) {
        if (!madeBySave.empty()) unlink(HostPathOfCopy(madeBySave).c_str());
        return Editor.FailedSaveCopyName;
    }
    std::string shown = madeBySave;
    const std::string hostPath = shown.empty() ? KeepSongCopy(Editor.SongFileName, &shown) : HostPathOfCopy(shown);
    if (hostPath.empty()) return std::string();
    Editor.FailedSaveCopyPath = hostPath;
    Editor.FailedSaveCopyName = shown;
    return shown;
}

std::string SaveEmergencyCopy() {
    if (!Editor.UnsavedChanges) return std::string();
    return KeepSongCopy(Editor.SongFileName);
}

void PrepareCrashCopy() {
    SetCrashProcedure(nullptr);
    const PathParts parts = SplitPath(Editor.SongFileName.View());
    String255 copyName = parts.Directory;
    copyName += parts.Name;
    copyName += ".SAV";
    std::string beside = FileHostPath(copyName.View());
    if (beside.size() > 4) beside.resize(beside.size() - 4);
    else beside.clear();
    Prepare(Crash.Places[0], beside);
    const std::vector<std::string> states = StateDirectoryChoices();
    for (std::size_t i = 0; i + 1 < std::size(Crash.Places); ++i) {
        if (i < states.size()) Prepare(Crash.Places[i + 1], states[i] + "/" + parts.Name.Str(), states[i]);
        else Crash.Places[i + 1] = CrashCopyPlace{};
    }
    // A copy is open to no more people than the song; a new song's to whom the umask allows.
    const std::string songPath = FileHostPath(Editor.SongFileName.View());
    if (songPath.empty() || !ReadCopyPropertiesOf(songPath, Crash.Song)) {
        Crash.Song = CopyProperties{};
        Crash.Song.Mode = NewFileMode();
    }
    Crash.Note.Clear();
    SetCrashProcedure(KeepSongAfterCrash);
}

void ForgetCrashCopy() { SetCrashProcedure(nullptr); }
