#include "song_file.h"

#include <cerrno>

#include "console.h"
#include "directories.h"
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

bool FindFile(const String255& name, SearchRec& found) { return FindFirst(name.View(), AnyFileAttributes, found) == 0; }

// Size and time of the file as a directory search shows them; Known stays false when there is none.
DiskVersion DirectoryEntryOf(const String255& name) {
    DiskVersion version;
    SearchRec found;
    if (!FindFile(name, found)) return version;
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
        return FindFile(name, found) && (found.Attr & ReadOnlyAttribute) != 0 ? "read-only" : "access denied";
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
    switch (dosError) {
    case 2:
    case 3: return "no such directory";
    case 4: return "too many open files";
    case 5: return "access denied";
    case 15: return "drive not ready";
    default: return "write error";
    }
}

// NAME.BAK, then NAME.BK1 to NAME.BK9: the first that names no file yet.
bool KeepBackup(const String255& name, SaveOutcome& outcome) {
    const PathParts parts = SplitPath(name.View());
    int hostError = ENOENT;
    for (int number = 0; number <= 9; ++number) {
        String255 backup = parts.Directory;
        backup += parts.Name;
        backup += number == 0 ? std::string(".BAK") : ".BK" + std::to_string(number);
        outcome.FailedName = backup;
        SearchRec found;
        if (FindFile(backup, found)) {
            hostError = EEXIST;
            continue;
        }
        if (FileCopyNew(name.View(), backup.View(), hostError)) return true;
        if (hostError != EEXIST) break;  // taken meanwhile: the next name; anything else is a failure
    }
    outcome.BackupFailed = true;
    outcome.Reason = hostError == EEXIST ? String255("no free backup name") : ReasonOf(hostError, 0, name);
    return false;
}

}  // namespace

bool LoadSong(const String255& name) {
    ClearSongLines();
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
    outcome.FailedName = name;
    TextFile file;
    FileCreate(file, name.View());
    if (FileIOResult() != 0) {
        outcome.Reason = ReasonOf(file.HostError, FileIOResult(), name);
        return outcome;
    }
    for (int16_t n = 1; n <= Editor.LineCount; ++n) FileWriteLine(file, LineAt(n));
    if (!FileClose(file)) {
        outcome.Reason = ReasonOf(file.HostError, 0, name);
        return outcome;
    }
    outcome.Saved = true;
    outcome.FailedName = String255();
    if (UpperText(name) == UpperText(Editor.LoadedName)) Editor.OnDisk = ReadDiskVersion(name);
    return outcome;
}
