#include "editor/song_file.h"

#include <cerrno>

#include "platform/hardware/console.h"
#include "platform/dos/directories.h"
#include "platform/dos/dos_errors.h"
#include "editor/editor_buffer.h"
#include "editor/editor_screen.h"
#include "platform/dos/files.h"
#include "platform/host/printable_text.h"
#include "platform/safe_files/in_place_mark.h"
#include "platform/safe_files/state_directory.h"
#include "text/string_helpers.h"

namespace {

struct SongFileState {
    std::string UnfinishedBackup;  // the loaded file's write in place did not finish: the backup's name
};

SongFileState SongFile;

void AddToDigest(uint64_t& digest, const String255& line) {
    digest = ContentDigest(ContentDigest(digest, line.View().data(), line.View().size()), "\n", 1);  // no line holds one
}

// The open file read as a load reads it: its lines up to the end of the data, or until the
// buffer is full and a line more shows the cut, each kept in the buffer when intoBuffer.
DiskVersion ReadVersion(TextFile& file, bool intoBuffer) {
    DiskVersion version;
    version.Known = true;
    const HostStamp stamp = FileHostStamp(file);
    version.Size = stamp.Size;
    version.ModifiedNanos = stamp.ModifiedNanos;
    version.Digest = ContentDigestStart;
    int16_t n = 0;
    while (!FileAtEnd(file)) {
        if (n == MaxSongLines) {
            version.TooManyLines = true;
            break;
        }
        const String255 line = FileReadLine(file);
        AddToDigest(version.Digest, line);
        ++n;
        if (line.Length() > LoadedLineLength) version.LongLines = true;
        if (intoBuffer) LineAt(n) = line.Copy(1, LoadedLineLength);
    }
    version.ReadToTheEnd = !version.TooManyLines;
    version.StoppedAtCtrlZ = version.ReadToTheEnd && FileStoppedAtCtrlZ(file);
    version.Cut = version.LongLines || version.TooManyLines || version.StoppedAtCtrlZ;
    if (intoBuffer) Editor.LineCount = n;
    return version;
}

// The file as it is now, read as a load would read it.
DiskVersion ReadDiskVersion(const String255& name) {
    TextFile file;
    FileOpenRead(file, name.View());
    if (FileIOResult() != 0) {
        SearchRec found;
        DiskVersion version;
        version.Known = FileExists(name, found);  // there, but not read
        return version;
    }
    const DiskVersion version = ReadVersion(file, false);
    FileClose(file);
    return version;
}

// A file read to its end whose time changed but whose lines did not (a touch, other line ends) loses
// nothing; of a file not read to its end, a new size or time may hide a change.
bool SameVersion(const DiskVersion& a, const DiskVersion& b) {
    if (a.Known != b.Known || a.Digest != b.Digest || a.ReadToTheEnd != b.ReadToTheEnd) return false;
    return a.ReadToTheEnd || (a.Size == b.Size && a.ModifiedNanos == b.ModifiedNanos);
}

bool IsLoadedFile(const String255& name) { return UpperText(name) == UpperText(Editor.LoadedName); }

// What replacing the file would lose that the buffer does not hold, as the save that keeps it
// first tells: Saved when nothing would be lost.
SaveResult BackupNeeded(const String255& name) {
    if (!IsLoadedFile(name)) return SaveResult::Saved;
    const DiskVersion now = ReadDiskVersion(name);
    if (!now.Known) return SaveResult::Saved;
    if (!SameVersion(now, Editor.OnDisk)) return SaveResult::SavedChangedKept;
    return Editor.OnDisk.Cut ? SaveResult::SavedCutKept : SaveResult::Saved;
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
// meanwhile, the next name). candidate is the last name tried: the one made when it gives true.
template <typename Make>
bool MakeUnderFreeName(const String255& name, std::string_view first, std::string_view numbered, String255& candidate,
                       int& hostError, Make make) {
    hostError = ENOENT;
    for (int number = 0; number <= 9; ++number) {
        candidate = NameBeside(name, first, numbered, number);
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

// The backup a save made of the old version.
struct SaveBackup {
    SaveResult SavedAs = SaveResult::Saved;  // what a save that succeeds tells; Saved: no backup
    std::string Name;                        // its DOS name, or its host path outside the drives
    std::string HostPath;
    String255 CloseFailure;                  // SavedCloseFailed: why
};

// NAME.BAK, then NAME.BK1 to NAME.BK9: the first that names no file yet; beside the song, or in the
// state directory when nothing can be written there. When none can be made, failed tells why.
bool KeepBackup(const String255& name, SaveResult savedAs, SaveBackup& backup, SaveOutcome& failed) {
    int hostError = 0;
    String255 tried;
    const auto copy = [&](const String255& candidate, int& error) {
        return FileCopyNew(name.View(), candidate.View(), error, backup.HostPath);
    };
    if (MakeUnderFreeName(name, ".BAK", ".BK", tried, hostError, copy)) {
        backup.SavedAs = savedAs;
        backup.Name = tried.Str();
        return true;
    }
    const int besideError = hostError;
    const auto copyOutside = [&name](const std::string& candidate, int& error) {
        return FileCopyNewHost(name.View(), candidate, error);
    };
    if (besideError != EEXIST && besideError != ENOENT &&
        MakeInStateDirectory(name, ".BAK", ".BK", backup.HostPath, hostError, copyOutside)) {
        backup.SavedAs = savedAs;
        backup.Name = backup.HostPath;
        return true;
    }
    failed.What = SaveResult::NoBackup;
    failed.File = tried;
    failed.Reason = besideError == EEXIST ? "no free backup name" : WriteFailureWords(besideError, 0, name.View());
    return false;
}

// Lines 1 to LineCount into the open file, which is then closed: true when all reached the disk,
// else hostError holds why.
bool WriteLinesTo(TextFile& file, int& hostError, std::string& hostPath) {
    for (int16_t n = 1; n <= Editor.LineCount; ++n) FileWriteLine(file, LineAt(n));
    hostPath = file.TargetPath;
    if (FileClose(file)) return true;
    hostError = file.HostError;
    return false;
}

// A save that did not happen: the text kept elsewhere when copy names where, otherwise what is
// left of the old version.
SaveOutcome FailedSave(const String255& name, const String255& reason, const std::string& copy, bool restored,
                       const SaveBackup& backup) {
    SaveOutcome outcome;
    outcome.File = name;
    outcome.Reason = reason;
    outcome.Copy = copy.empty() ? backup.Name : copy;
    if (!copy.empty()) outcome.What = SaveResult::KeptInstead;
    else if (restored) outcome.What = SaveResult::PutBack;
    else if (backup.SavedAs != SaveResult::Saved) outcome.What = SaveResult::OldVersionKept;
    else outcome.What = SaveResult::NotSaved;
    return outcome;
}

// The song's text kept as KeepSongCopy keeps it: the name shown for it, empty when none was made.
std::string KeptCopy(const String255& name) {
    std::string shown;
    KeepSongCopy(name, &shown);
    return shown;
}

// A write of the song that failed (reason: why, after the DOS error was read): when the loaded
// song's directory is gone, its text goes where it can.
SaveOutcome WriteFailed(const String255& name, const String255& reason, bool directoryGone, bool restored,
                        const SaveBackup& backup) {
    const bool keep = directoryGone && IsLoadedFile(name) && Editor.OnDisk.Known;
    return FailedSave(name, reason, keep ? KeptCopy(name) : std::string(), restored, backup);
}

// What writing lines 1 to LineCount puts in a file, with the backup of what it held.
InPlaceWrite WhatIsWritten(const SaveBackup& backup) {
    InPlaceWrite write{backup.HostPath, backup.Name, 0, ContentDigestStart};
    for (int16_t n = 1; n <= Editor.LineCount; ++n) {
        const std::string_view line = LineAt(n).View();
        write.Size += line.size() + 2;
        write.Digest = ContentDigest(ContentDigest(write.Digest, line.data(), line.size()), "\r\n", 2);
    }
    return write;
}

// Lines 1 to LineCount into the song file; a file that must be written in place is, after its
// backup. True when written; otherwise failed tells what happened.
bool WriteSong(const String255& name, SaveBackup& backup, SaveOutcome& failed) {
    TextFile file;
    FileCreate(file, name.View());
    // A write in place that a kill cuts short leaves the file cut: the next load finds the mark.
    std::string mark;
    if (FileIOResult() != 0 && file.InPlaceNeeded) {
        if (backup.SavedAs == SaveResult::Saved && !KeepBackup(name, SaveResult::SavedInPlace, backup, failed))
            return false;
        mark = MarkInPlaceWrite(file.TargetPath, WhatIsWritten(backup));
        FileRewrite(file, backup.HostPath);
    }
    if (FileIOResult() != 0) {
        ClearInPlaceMark(mark);
        const bool directoryGone =
            file.HostError == ENOENT || (file.HostError == 0 && FileIOResult() == DosError::PathNotFound);
        const String255 reason = WriteFailureWords(file.HostError, FileIOResult(), name.View());
        failed = WriteFailed(name, reason, directoryGone, false, backup);
        return false;
    }
    int hostError = 0;
    std::string hostPath;
    const bool written = WriteLinesTo(file, hostError, hostPath);
    if (written || file.Restored || file.Synced) ClearInPlaceMark(mark);
    if (written) return true;
    const String255 reason = WriteFailureWords(hostError, 0, name.View());
    if (file.Synced) {
        // All of it reached the disk before the close failed: the new version is there.
        backup.SavedAs = SaveResult::SavedCloseFailed;
        backup.CloseFailure = reason;
        return true;
    }
    failed = WriteFailed(name, reason, hostError == ENOENT, file.Restored, backup);
    return false;
}

// Why a file that exists could not be read (access denied: no permission, a pipe, a device, a
// directory), from the DOS error of its opening; empty for a file that does not exist.
String255 UnreadableReason(const String255& name, uint8_t dosError) {
    if (dosError != DosError::AccessDenied) return String255();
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
    SongFile = SongFileState{};
    TextFile file;
    FileOpenRead(file, name.View());
    if (FileIOResult() != 0) {
        Editor.Unreadable = UnreadableReason(name, FileIOResult());
        LineAt(1) = ";A new song by you";
        Editor.LineCount = 1;
        return false;
    }
    Editor.OnDisk = ReadVersion(file, true);
    InPlaceWrite unfinished;
    if (UnfinishedInPlaceWrite(FileHostPath(name.View()), unfinished)) SongFile.UnfinishedBackup = unfinished.BackupShown;
    // Once, for the line past the 750th that showed the cut; the editor's screen covers it.
    if (Editor.OnDisk.TooManyLines) WriteText("Too many lines to load entire file");
    FileClose(file);
    return true;
}

String255 LoadNote() {
    if (!Editor.Unreadable.Empty()) return "Not read: " + Editor.Unreadable.Str() + "; a new song";
    if (!SongFile.UnfinishedBackup.empty()) {
        const std::string before = "Last save not finished; old version in \"";
        const int room = MessageRowColumns - static_cast<int>(before.size()) - 2;
        return before + NameThatFits(String255(PrintableText(SongFile.UnfinishedBackup)), room).Str() + "\".";
    }
    const DiskVersion& loaded = Editor.OnDisk;
    if (!loaded.Cut) return String255();
    std::string cut;
    if (loaded.TooManyLines) cut = "lines past 750";
    if (loaded.LongLines) cut += (cut.empty() ? "" : ", ") + std::string("text past column 40");
    if (loaded.StoppedAtCtrlZ) cut += (cut.empty() ? "" : ", ") + std::string("text after a Ctrl-Z");
    return "Not loaded: " + cut + ".";
}

SaveOutcome SaveSongTo(const String255& name) {
    RecountLines();
    // Whatever it is, a loaded file that was not read is not written over: that would lose it.
    if (IsLoadedFile(name) && !Editor.Unreadable.Empty())
        return FailedSave(name, Editor.Unreadable, KeptCopy(name), false, SaveBackup{});
    // What killed saves of this song left: its temporaries and those of its backups.
    FileRemoveStaleTemporaries(name.View());
    for (int number = 0; number <= 9; ++number) FileRemoveStaleTemporaries(NameBeside(name, ".BAK", ".BK", number).View());
    SaveOutcome failed;
    SaveBackup backup;
    const SaveResult savedAs = BackupNeeded(name);
    if (savedAs != SaveResult::Saved && !KeepBackup(name, savedAs, backup, failed)) return failed;
    if (!WriteSong(name, backup, failed)) return failed;
    if (IsLoadedFile(name)) Editor.OnDisk = ReadDiskVersion(name);
    if (UpperText(name) == UpperText(Editor.SongFileName)) Editor.UnsavedChanges = false;
    SaveOutcome saved;
    saved.What = backup.SavedAs;
    saved.Copy = backup.Name;
    saved.Reason = backup.CloseFailure;
    return saved;
}

std::string KeepSongCopy(const String255& name, std::string* shownName) {
    RecountLines();
    std::string hostPath;
    int hostError = 0;
    String255 made;
    const auto write = [&](const String255& candidate, int& error) {
        TextFile file;
        FileCreateNew(file, candidate.View(), name.View());
        if (FileIOResult() != 0) {
            error = file.HostError;
            return false;
        }
        return WriteLinesTo(file, error, hostPath);
    };
    if (MakeUnderFreeName(name, ".SAV", ".SV", made, hostError, write)) {
        if (shownName) *shownName = made.Str();
        return hostPath;
    }
    std::string outside;
    const auto writeOutside = [&name](const std::string& copy, int& error) {
        TextFile file;
        FileCreateNewHost(file, copy, name.View());
        if (FileIOResult() != 0) {
            error = file.HostError;
            return false;
        }
        std::string written;
        return WriteLinesTo(file, error, written);
    };
    if (MakeInStateDirectory(name, ".SAV", ".SV", outside, hostError, writeOutside)) {
        if (shownName) *shownName = outside;
        return outside;
    }
    return std::string();
}
