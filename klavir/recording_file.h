// The song file of a recording: a Linux path, written safely and never over a file.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// The song's path as given, with ".MLD" added when its name has no extension.
std::string SongFilePath(std::string_view song);
// Asked before the piano starts: empty when a new song can be written at path, else why not (the
// file exists, or its directory takes no new file), naming the file.
std::string SongFileRefusal(const std::string& path);

struct SongFileOutcome {
    bool Written = false;  // at path or under a free name beside it
    std::string Note;      // what became of the song, for stderr
};

// Writes text as a new file of the given mode under path; when the name was taken meanwhile, under
// the first free of NAME-1.EXT to NAME-99.EXT beside it. What could not be written there is kept in
// the user's state directory, when possible, and the outcome still says it failed. Its temporary
// carries a mark of its own, which no sweep of stale temporaries takes: killed while it was
// written, it is found by the next recording there (UnfinishedRecordings).
SongFileOutcome WriteSongFile(const std::string& path, const std::string& text, mode_t mode);
// The temporaries of recordings that a kill cut short, in the directory of path, each holding its
// song as far as it was written.
std::vector<std::string> UnfinishedRecordings(const std::string& path);

// Where a crash would keep the song: in the state directory, under the name of path or the first
// free of NAME-1.EXT to NAME-9.EXT, worked out now.
void PrepareSongCrashCopy(const std::string& path, mode_t mode);
// From a crash signal's handler (async-signal-safe): the song, written by write, kept where it was
// prepared. The note for stderr.
const char* KeepSongAfterCrash(bool (*write)(int descriptor));
