#include "song_file.h"

#include <cerrno>

#include "console.h"
#include "directories.h"
#include "dos_errors.h"
#include "editor_buffer.h"
#include "files.h"
#include "string_helpers.h"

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

bool SameVersion(const DiskVersion& a, const DiskVersion& b) {
    return a.Known == b.Known && a.Size == b.Size && a.Time == b.Time && a.Digest == b.Digest;
}

// Whether replacing the file would lose something that the buffer does not hold.
bool NeedsBackup(const String255& name) {
    if (UpperText(name) != UpperText(Editor.LoadedName)) return false;
    const DiskVersion now = ReadDiskVersion(name);
    if (!now.Known) return false;
    return Editor.OnDisk.Cut || !SameVersion(now, Editor.OnDisk);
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

// Beside name: NAME + first, then NAME + numbered + 1 to 9, each tried with make unless a directory
// search finds it. make gives true when it made the file, or false with hostError (EEXIST: taken
// meanwhile, the next name). outcome.FailedName is the last name tried.
template <typename Make>
bool MakeUnderFreeName(const String255& name, std::string_view first, std::string_view numbered, SaveOutcome& outcome,
                       int& hostError, Make make) {
    const PathParts parts = SplitPath(name.View());
    hostError = ENOENT;
    for (int number = 0; number <= 9; ++number) {
        String255 candidate = parts.Directory;
        candidate += parts.Name;
        candidate += number == 0 ? std::string(first) : std::string(numbered) + std::to_string(number);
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

// NAME.BAK, then NAME.BK1 to NAME.BK9: the first that names no file yet.
bool KeepBackup(const String255& name, SaveOutcome& outcome) {
    int hostError = 0;
    const auto copy = [&name](const String255& backup, int& error) { return FileCopyNew(name.View(), backup.View(), error); };
    if (MakeUnderFreeName(name, ".BAK", ".BK", outcome, hostError, copy)) return true;
    outcome.BackupFailed = true;
    outcome.Reason = hostError == EEXIST ? String255("no free backup name") : ReasonOf(hostError, 0, name);
    return false;
}

// Lines 1 to LineCount into a file made by create; the reason in words when it fails.
bool WriteSongLines(const String255& name, void (*create)(TextFile&, std::string_view), SaveOutcome& outcome,
                    int& hostError, std::string& hostPath) {
    outcome.FailedName = name;
    TextFile file;
    create(file, name.View());
    if (FileIOResult() != 0) {
        hostError = file.HostError;
        outcome.Reason = ReasonOf(file.HostError, FileIOResult(), name);
        return false;
    }
    for (int16_t n = 1; n <= Editor.LineCount; ++n) FileWriteLine(file, LineAt(n));
    hostPath = file.TargetPath;
    if (!FileClose(file)) {
        hostError = file.HostError;
        outcome.Reason = ReasonOf(file.HostError, 0, name);
        return false;
    }
    return true;
}

}  // namespace

bool FileExists(const String255& name, SearchRec& found) { return FindFirst(name.View(), AnyFileAttributes, found) == 0; }

bool LoadSong(const String255& name) {
    ClearSongLines();
    Editor.UnsavedChanges = false;
    Editor.LoadedName = name;
    Editor.OnDisk = DiskVersion{};
    TextFile file;
    FileOpenRead(file, name.View());
    if (FileIOResult() != 0) {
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
            if (line.Length() > LoadedLineLength) version.Cut = true;
        } else {
            version.Cut = true;
            WriteText("Too many lines to load entire file");
        }
    }
    FileClose(file);
    version.Known = true;
    Editor.OnDisk = version;
    Editor.LineCount = n;
    return true;
}

SaveOutcome SaveSongTo(const String255& name) {
    SaveOutcome outcome;
    RecountLines();
    if (NeedsBackup(name) && !KeepBackup(name, outcome)) return outcome;
    int hostError = 0;
    std::string hostPath;
    if (!WriteSongLines(name, FileCreate, outcome, hostError, hostPath)) return outcome;
    outcome.Saved = true;
    outcome.FailedName = String255();
    if (UpperText(name) == UpperText(Editor.LoadedName)) Editor.OnDisk = ReadDiskVersion(name);
    if (UpperText(name) == UpperText(Editor.SongFileName)) Editor.UnsavedChanges = false;
    return outcome;
}

SaveOutcome SaveSongToFreeName(const String255& name, std::string_view first, std::string_view numbered,
                               std::string& hostPath) {
    SaveOutcome outcome;
    RecountLines();
    int hostError = 0;
    const auto write = [&outcome, &hostPath](const String255& candidate, int& error) {
        return WriteSongLines(candidate, FileCreateNew, outcome, error, hostPath);
    };
    if (!MakeUnderFreeName(name, first, numbered, outcome, hostError, write)) {
        hostPath.clear();
        if (hostError == EEXIST) outcome.Reason = "no free name";
        return outcome;
    }
    outcome.Saved = true;
    outcome.FailedName = String255();
    return outcome;
}
