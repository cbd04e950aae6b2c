// Song files into the buffer and back: LoadSong keeps at most 750 lines of 40 characters, SaveSongTo
// writes lines 1 to LineCount. A save over the loaded file keeps the version on disk as NAME.BAK
// (or NAME.BK1 to NAME.BK9) first when the buffer does not hold all of it or another program
// changed it since.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "directories.h"
#include "short_string.h"

constexpr int LoadedLineLength = 40;

struct SaveOutcome {
    bool Saved = false;
    bool BackupFailed = false;  // nothing was written: the old version could not be kept
    String255 FailedName;       // the song file, or the backup that could not be made
    String255 Reason;           // in words: "read-only", "disk full", ...
};

// Whether a directory search with every attribute finds an entry for the name; found is that entry.
bool FileExists(const String255& name, SearchRec& found);
// True when the file was opened; otherwise the buffer holds a new song.
bool LoadSong(const String255& name);
// A save under SongFileName clears UnsavedChanges.
SaveOutcome SaveSongTo(const String255& name);
// Lines 1 to LineCount to a new file beside name: NAME + first, else the first of NAME + numbered + 1
// to 9 that names no file. No file is ever replaced, the song's own neither. hostPath: the file
// written, empty when none was.
SaveOutcome SaveSongToFreeName(const String255& name, std::string_view first, std::string_view numbered,
                               std::string& hostPath);
