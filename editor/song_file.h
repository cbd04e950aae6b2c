// Song files into the buffer and back: LoadSong keeps at most 750 lines of 40 characters, SaveSongTo
// writes lines 1 to LineCount. A save over the loaded file keeps the version on disk as NAME.BAK
// (or NAME.BK1 to NAME.BK9) first when the buffer does not hold all of it or another program
// changed it since.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/directories.h"
#include "song_format/song_format.h"
#include "text/short_string.h"

constexpr int LoadedLineLength = EditableLineLength;

// What a save did; each has its message on row 3.
enum class SaveResult : uint8_t {
    Saved,
    SavedChangedKept,  // Copy: the version another program wrote since the load or the last save
    SavedCutKept,      // Copy: the whole file, of which the load kept only a part
    SavedInPlace,      // written in place; Copy: the old version, kept before
    SavedCloseFailed,  // written in place and synced, but its close failed (Reason); Copy: the old version
    NoBackup,          // nothing written: File, the backup, could not be made
    KeptInstead,       // refused (a song not read) or its directory gone: the text kept as Copy
    PutBack,           // a write in place failed; the old version put back from Copy
    OldVersionKept,    // the write failed; Copy holds the old version
    NotSaved,          // File could not be written
};

struct SaveOutcome {
    SaveResult What = SaveResult::Saved;
    String255 File;    // NoBackup: the backup tried; KeptInstead, NotSaved: the song file
    String255 Reason;  // why it failed, in words: "read-only", "disk full", ...
    std::string Copy;  // the backup or the kept copy: its DOS name, or its host path off the drives

    bool Saved() const {
        return What == SaveResult::Saved || What == SaveResult::SavedChangedKept ||
               What == SaveResult::SavedCutKept || What == SaveResult::SavedInPlace ||
               What == SaveResult::SavedCloseFailed;
    }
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
