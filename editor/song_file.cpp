#include "editor/song_file.h"

#include <cerrno>

#include "platform/hardware/console.h"
#include "platform/dos/directories.h"
#include "platform/dos/dos_errors.h"
#include "editor/editor_buffer.h"
#include "platform/dos/files.h"
#include "platform/safe_files/state_directory.h"
#include "text/string_helpers.h"

namespace {

constexpr int16_t LargestLineNumber = INT16_MAX;
constexpr uint64_t DigestStart = 14695981039346656037ull;  // FNV-1a

void AddToDigest(uint64_t& digest, const String255& line) {
    for (const char c : line.View()) digest = (digest ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    digest = (digest ^ '\n') * 1099511628211ull;  // no line holds a line end
}

// Size and time of the file as a directory search shows them; Known stays false when there is none.
DiskVersion DirectoryEntryOf(const String255& name) {
    DiskVersion version;
    SearchRec found;
    if (!FileExists(name, found)) return version;
    version.Known = true;
    version.Size = found.Size;
    version.Time = found.Time;
    return version;
}

// The file as it is now: its entry and the digest of all its lines.
DiskVersion ReadDiskVersion(const String255& name) {
    DiskVersion version = DirectoryEntryOf(name);
    TextFile file;
    FileOpenRead(file, name.View());
    if (FileIOResult() != 0) return version;
    version.Digest = DigestStart;
    while (!FileAtEnd(file)) AddToDigest(version.Digest, FileReadLine(file));
    FileClose(file);
    return version;
}

// A file whose time changed but whose lines did not (a touch, other line ends) loses nothing.
bool SameVersion(const DiskVersion& a, const DiskVersion& b) { return a.Known == b.Known && a.Digest == b.Digest; }

bool IsLoadedFile(const String255& name) { return UpperText(name) == UpperText(Editor.LoadedName); }

// What replacing the file would lose that the buffer does not hold.
BackupReason BackupNeeded(const String255& name) {
    if (!IsLoadedFile(name)) return BackupReason::None;
    const DiskVersion now = ReadDiskVersion(name);
    if (!now.Known) return BackupReason::None;
    if (!SameVersion(now, Editor.OnDisk)) return BackupReason::ChangedOnDisk;
    return Editor.OnDisk.Cut ? BackupReason::CutLoad : BackupReason::None;
}

String255 ReasonOf(int hostError, uint8_t dosError, const String255& name) {
    switch (hostError) {
    case 0: break;
    case ENOSPC:
    case EDQUOT: return "disk full";
    case EFBIG: return "file too large";
    case EROFS: return "read-only disk";
    case EACCES:
    case EPERM: {
        SearchRec found;
        return FileExists(name, found) && (found.Attr & ReadOnlyAttribute) != 0 ? "read-only" : "access denied";
    }
    case ENOENT:
    case ENOTDIR: return "no such directory";
    case EISDIR: return "a directory";
    case ENAMETOOLONG: return "name too long";
    case EMFILE:
    case ENFILE: return "too many open files";
    case ENODEV: return "drive not ready";
    case EIO: return "disk error";
    default: return "write error";
    }
    return DosErrorWords(dosError, FileUse::Creating);
}

// NAME + first for number 0, else NAME + numbered + number, in name's directory.
String255 NameBeside(const String255& name, std::string_view first, std::string_view numbered, int number) {
    const PathParts parts = SplitPath(name.View());
    String255 candidate = parts.Directory;
    candidate += parts.Name;
    candidate += number == 0 ? std::string(first) : std::string(numbered) + std::to_string(number);
    return candidate;
}

// Beside name: NAME + first, then NAME + numbered + 1 to 9, each tried with make unless a directory
// search finds it. make gives true when it made the file, or false with hostError (EEXIST: taken
// meanwhile, the next name). outcome.FailedName is the last name tried.
template <typename Make>
bool MakeUnderFreeName(const String255& name, std::string_view first, std::string_view numbered, SaveOutcome& outcome,
                       int& hostError, Make make) {
    hostError = ENOENT;
    for (int number = 0; number <= 9; ++number) {
        const String255 candidate = NameBeside(name, first, numbered, number);
        outcome.FailedName = candidate;
        SearchRec found;
        if (FileExists(candidate, found)) {
            hostError = EEXIST;
            continue;
        }
        if (make(candidate, hostError)) return true;
        if (hostError != EEXIST) break;  // anything but a taken name is a failure
    }
    return false;
}

// Under the first free of NAME + first, NAME + numbered + 1 to 9 in the state directory, with
// make(hostPath, hostError).
template <typename Make>
bool MakeInStateDirectory(const String255& name, std::string_view first, std::string_view numbered,
                          std::string& hostPath, int& hostError, Make make) {
    const std::string directory = StateDirectory();
    hostError = ENOENT;
    if (directory.empty()) return false;
    const std::string base = directory + "/" + SplitPath(name.View()).Name.Str();
    for (int number = 0; number <= 9; ++number) {
        hostPath = base + (number == 0 ? std::string(first) : std::string(numbered) + std::to_string(number));
        if (make(hostPath, hostError)) return true;
        if (hostError != EEXIST) break;
    }
    hostPath.clear();
    return false;
}

// NAME.BAK, then NAME.BK1 to NAME.BK9: the first that names no file yet; beside the song, or in the
// state directory when nothing can be written there.
bool KeepBackup(const String255& name, BackupReason why, SaveOutcome& outcome, std::string& backupHostPath) {
    int hostError = 0;
    const auto copy = [&](const String255& backup, int& error) {
        return FileCopyNew(name.View(), backup.View(), error, backupHostPath);
    };
    if (MakeUnderFreeName(name, ".BAK", ".BK", outcome, hostError, copy)) {
        outcome.Backup = why;
        outcome.BackupName = outcome.FailedName.Str();
        return true;
    }
    const int besideError = hostError;
    const auto copyOutside = [&name](const std::string& backup, int& error) {
        return FileCopyNewHost(name.View(), backup, error);
    };
    if (besideError != EEXIST && besideError != ENOENT &&
        MakeInStateDirectory(name, ".BAK", ".BK", backupHostPath, hostError, copyOutside)) {
        outcome.Backup = why;
        outcome.BackupName = backupHostPath;
        outcome.FailedName = String255();
        return true;
    }
    outcome.BackupFailed = true;
    outcome.Reason = besideError == EEXIST ? String255("no free backup name") : ReasonOf(besideError, 0, name);
    return false;
}

bool WriteLinesTo(TextFile& file, const String255& name, SaveOutcome& outcome, int& hostError, std::string& hostPath) {
    for (int16_t n = 1; n <= Editor.LineCount; ++n) FileWriteLine(file, LineAt(n));
    hostPath = file.TargetPath;
    if (!FileClose(file)) {
        hostError = file.HostError;
        outcome.Reason = ReasonOf(file.HostError, 0, name);
        outcome.Restored = file.Restored;
        return false;
    }
    return true;
}

// Lines 1 to LineCount into a file made by create; the reason in words when it fails. A file that
// must be written in place is, after its backup.
bool WriteSongLines(const String255& name, void (*create)(TextFile&, std::string_view), SaveOutcome& outcome,
                    int& hostError, std::string& hostPath, std::string* backupHostPath = nullptr) {
    outcome.FailedName = name;
    TextFile file;
    create(file, name.View());
    if (FileIOResult() != 0 && file.InPlaceNeeded && backupHostPath) {
        if (backupHostPath->empty() && !KeepBackup(name, BackupReason::WrittenInPlace, outcome, *backupHostPath))
            return false;
        if (outcome.Backup == BackupReason::None) outcome.Backup = BackupReason::WrittenInPlace;
        outcome.FailedName = name;
        FileRewrite(file, *backupHostPath);
    }
    if (FileIOResult() != 0) {
        hostError = file.HostError;
        outcome.Reason = ReasonOf(file.HostError, FileIOResult(), name);
        return false;
    }
    return WriteLinesTo(file, name, outcome, hostError, hostPath);
}

// Why a file that exists could not be read (access denied: no permission, a pipe, a device, a
// directory), from the DOS error of its opening; empty for a file that does not exist.
String255 UnreadableReason(const String255& name, uint8_t dosError) {
    if (dosError != 5) return String255();
    SearchRec found;
    return FileExists(name, found) && (found.Attr & DirectoryAttribute) != 0 ? "a directory" : "cannot be read";
}

}  // namespace

bool FileExists(const String255& name, SearchRec& found) { return FindFirst(name.View(), AnyFileAttributes, found) == 0; }

bool LoadSong(const String255& name) {
    ClearSongLines();
    Editor.UnsavedChanges = false;
    Editor.LoadedName = name;
    Editor.OnDisk = DiskVersion{};
    Editor.Unreadable = String255();
    TextFile file;
    FileOpenRead(file, name.View());
    if (FileIOResult() != 0) {
        Editor.Unreadable = UnreadableReason(name, FileIOResult());
        LineAt(1) = ";A new song by you";
        Editor.LineCount = 1;
        return false;
    }
    DiskVersion version = DirectoryEntryOf(name);
    version.Digest = DigestStart;
    // The count stops at its largest value instead of wrapping, so it never names a buffer line
    // again however long the file is.
    int16_t n = 0;
    while (!FileAtEnd(file)) {
        if (n < LargestLineNumber) ++n;
        const String255 line = FileReadLine(file);
        AddToDigest(version.Digest, line);
        if (n <= MaxSongLines) {
            LineAt(n) = line.Copy(1, LoadedLineLength);
            if (line.Length() > LoadedLineLength) version.LongLines = true;
        } else {
            version.TooManyLines = true;
            WriteText("Too many lines to load entire file");
        }
    }
    version.StoppedAtCtrlZ = FileStoppedAtCtrlZ(file);
    version.Cut = version.LongLines || version.TooManyLines || version.StoppedAtCtrlZ;
    FileClose(file);
    version.Known = true;
    Editor.OnDisk = version;
    Editor.LineCount = n;
    return true;
}

String255 LoadNote() {
    if (!Editor.Unreadable.Empty()) return "Not read: " + Editor.Unreadable.Str() + "; a new song";
    const DiskVersion& loaded = Editor.OnDisk;
    if (!loaded.Cut) return String255();
    std::string cut;
    if (loaded.TooManyLines) cut = "lines past 750";
    if (loaded.LongLines) cut += (cut.empty() ? "" : ", ") + std::string("text past column 40");
    if (loaded.StoppedAtCtrlZ) cut += (cut.empty() ? "" : ", ") + std::string("text after a Ctrl-Z");
    return "Not loaded: " + cut + ".";
}

SaveOutcome SaveSongTo(const String255& name) {
    SaveOutcome outcome;
    RecountLines();
    if (IsLoadedFile(name) && !Editor.Unreadable.Empty()) {
        // Whatever it is, the file was not read: writing over it would lose it.
        outcome.FailedName = name;
        outcome.Reason = Editor.Unreadable;
        KeepSongCopy(name, &outcome.KeptPath);
        return outcome;
    }
    // What killed saves of this song left: its temporaries and those of its backups.
    FileRemoveStaleTemporaries(name.View());
    for (int number = 0; number <= 9; ++number) FileRemoveStaleTemporaries(NameBeside(name, ".BAK", ".BK", number).View());
    std::string backupHostPath;
    const BackupReason why = BackupNeeded(name);
    if (why != BackupReason::None && !KeepBackup(name, why, outcome, backupHostPath)) return outcome;
    int hostError = 0;
    std::string hostPath;
    if (!WriteSongLines(name, FileCreate, outcome, hostError, hostPath, &backupHostPath)) {
        // The loaded song's directory is gone: the text goes where it can.
        const bool directoryGone = hostError == ENOENT || (hostError == 0 && FileIOResult() == 3);
        if (directoryGone && IsLoadedFile(name) && Editor.OnDisk.Known) KeepSongCopy(name, &outcome.KeptPath);
        return outcome;
    }
    outcome.Saved = true;
    outcome.FailedName = String255();
    if (IsLoadedFile(name)) Editor.OnDisk = ReadDiskVersion(name);
    if (UpperText(name) == UpperText(Editor.SongFileName)) Editor.UnsavedChanges = false;
    return outcome;
}

std::string KeepSongCopy(const String255& name, std::string* shownName) {
    RecountLines();
    SaveOutcome outcome;
    std::string hostPath;
    int hostError = 0;
    const auto write = [&](const String255& candidate, int& error) {
        TextFile file;
        FileCreateNew(file, candidate.View(), name.View());
        if (FileIOResult() != 0) {
            error = file.HostError;
            return false;
        }
        return WriteLinesTo(file, candidate, outcome, error, hostPath);
    };
    if (MakeUnderFreeName(name, ".SAV", ".SV", outcome, hostError, write)) {
        if (shownName) *shownName = outcome.FailedName.Str();  // the last name tried, the one made
        return hostPath;
    }
    std::string outside;
    const auto writeOutside = [&outcome, &name](const std::string& copy, int& error) {
        TextFile file;
        FileCreateNewHost(file, copy, name.View());
        if (FileIOResult() != 0) {
            error = file.HostError;
            return false;
        }
        std::string written;
        return WriteLinesTo(file, name, outcome, error, written);
    };
    if (MakeInStateDirectory(name, ".SAV", ".SV", outside, hostError, writeOutside)) {
        if (shownName) *shownName = outside;
        return outside;
    }
    return std::string();
}
