#include "editor/emergency_copy.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/directories.h"
#include "editor/editor_buffer.h"
#include "platform/hardware/exit.h"
#include "platform/dos/files.h"
#include "platform/safe_files/safe_write.h"
#include "editor/song_file.h"
#include "platform/safe_files/state_directory.h"

namespace {

// One directory a crash copy may go to: NAME.SAV, NAME.SV1 to NAME.SV9 there, written first to
// Temporary.
struct CrashPlace {
    char Base[PATH_MAX] = {};  // the copy's path without its extension; empty: not to be used
    char Temporary[PATH_MAX] = {};
    char Directory[PATH_MAX] = {};  // a state directory, made only when a crash needs it
};

// Everything the crash handler touches, prepared beforehand as plain memory.
struct CrashCopyState {
    CrashPlace Places[3];  // beside the song, then the choices of state directory
    mode_t Mode = 0600;
    char Note[PATH_MAX + 128] = {};
};

CrashCopyState Crash;

bool CopyInto(char* to, std::size_t room, const std::string& from) {
    if (from.size() + 8 >= room) return false;  // room for the extension as well
    std::memcpy(to, from.c_str(), from.size() + 1);
    return true;
}

// Text appended to a buffer of PATH_MAX + 128, cut to fit; control bytes shown as '?'.
void Append(char* buffer, std::size_t& length, const char* text, bool printable) {
    for (; *text != '\0' && length + 1 < sizeof Crash.Note; ++text) {
        const auto byte = static_cast<unsigned char>(*text);
        buffer[length++] = printable && (byte < 0x20 || byte == 0x7F) ? '?' : *text;
    }
    buffer[length] = '\0';
}

bool WriteAllLines(int fd) {
    int16_t last = MaxSongLines;
    while (last > 0 && LineAt(last).Empty()) --last;
    for (int16_t n = 1; n <= last; ++n) {
        const SongLine& line = LineAt(n);
        if (WriteAll(fd, line.View().data(), line.View().size()) != 0 || WriteAll(fd, "\r\n", 2) != 0) return false;
    }
    return true;
}

// Only mkdir, lstat and chmod (for a state directory), open, write, fsync, close, link and unlink on
// prepared memory: it runs in a signal handler.
const char* KeepSongAfterCrash() {
    if (!Editor.UnsavedChanges) return nullptr;
    std::size_t length = 0;
    for (CrashPlace& place : Crash.Places) {
        if (place.Base[0] == '\0') continue;
        if (place.Directory[0] != '\0' && !MakeStateDirectory(place.Directory)) continue;
        const int fd = open(place.Temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Crash.Mode);
        if (fd < 0) continue;
        bool written = WriteAllLines(fd);
        written = fsync(fd) == 0 && written;
        written = close(fd) == 0 && written;
        char copy[PATH_MAX] = {};
        const std::size_t baseLength = std::strlen(place.Base);
        std::memcpy(copy, place.Base, baseLength);
        for (int number = 0; written && number <= 9; ++number) {
            std::memcpy(copy + baseLength, number == 0 ? ".SAV" : ".SV0", 5);
            if (number > 0) copy[baseLength + 3] = static_cast<char>('0' + number);
            // A link never replaces a file that holds the name.
            if (link(place.Temporary, copy) == 0) {
                unlink(place.Temporary);
                Append(Crash.Note, length, "crashed; the unsaved song was written to ", false);
                Append(Crash.Note, length, copy, true);
                return Crash.Note;
            }
            if (errno != EEXIST) break;
        }
        unlink(place.Temporary);
    }
    Append(Crash.Note, length, "crashed; the unsaved changes are lost: no copy of the song could be written", false);
    return Crash.Note;
}

void Prepare(CrashPlace& place, const std::string& base, const std::string& directory = {}) {
    place = CrashPlace{};
    if (base.empty() || !CopyInto(place.Base, sizeof place.Base, base)) return;
    if (!CopyInto(place.Directory, sizeof place.Directory, directory)) place.Base[0] = '\0';
    // One left by a crash whose copy could not be finished is of no use now.
    RemoveStaleTemporaries(base + ".SAV");
    const std::string temporary = TemporaryPrefix(base + ".SAV") + "CRASH_";
    if (!CopyInto(place.Temporary, sizeof place.Temporary, temporary)) place.Base[0] = '\0';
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
        else Crash.Places[i + 1] = CrashPlace{};
    }
    // A copy is never wider than the song.
    struct stat song {};
    const std::string songPath = FileHostPath(Editor.SongFileName.View());
    Crash.Mode = !songPath.empty() && stat(songPath.c_str(), &song) == 0 ? song.st_mode & 0777 : NewFileMode();
    Crash.Note[0] = '\0';
    SetCrashProcedure(KeepSongAfterCrash);
}

void ForgetCrashCopy() { SetCrashProcedure(nullptr); }
