// Song files into the buffer and back: LoadSong keeps at most 750 lines of 40 characters, SaveSongTo
// writes lines 1 to LineCount. A save over the loaded file keeps the version on disk as NAME.BAK
// (or NAME.BK1 to NAME.BK9) first when the buffer does not hold all of it or another program
// changed it since.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/directories.h"
#include "text/short_string.h"

constexpr int LoadedLineLength = 40;

// Why the version on disk was kept before a save.
enum class BackupReason : uint8_t { None, ChangedOnDisk, CutLoad, WrittenInPlace };

struct SaveOutcome {
    bool Saved = false;
    bool BackupFailed = false;  // nothing was written: the old version could not be kept
    String255 FailedName;       // the song file, or the backup that could not be made
    String255 Reason;           // in words: "read-only", "disk full", ...
    BackupReason Backup = BackupReason::None;
    std::string BackupName;     // the backup made: its DOS name, or its host path outside the drives
    bool Restored = false;      // a write in place failed; the backup's content was put back
    std::string KeptPath;       // a refused save: where the text was kept instead, named as BackupName
};

// Whether a directory search with every attribute finds an entry for the name; found is that entry.
bool FileExists(const String255& name, SearchRec& found);
// True when the file was opened; otherwise the buffer holds a new song. LoadNote tells then what
// of the file the buffer does not hold, or why an existing file was not read.
bool LoadSong(const String255& name);
// Empty when the load was whole.
String255 LoadNote();
// A save under SongFileName clears UnsavedChanges. The file keeps what it is: its other names,
// owner, group, mode and attributes; when a new file cannot keep them it is written in place,
// after a backup of the old version. A save over a song that could not be read is refused, and a
// save whose directory is gone too; the text is then kept as KeepSongCopy keeps it.
SaveOutcome SaveSongTo(const String255& name);
// Lines 1 to LineCount to NAME.SAV or the first free NAME.SV1 to NAME.SV9 beside the song, else
// under such a name in the state directory. The host path written, empty when none could be;
// shownName: its DOS name beside the song, or the host path outside the drives.
std::string KeepSongCopy(const String255& name, std::string* shownName = nullptr);
