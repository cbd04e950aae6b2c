// The song file of a recording: a Linux path, written safely and never over a file.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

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
// the user's state directory, when possible, and the outcome still says it failed.
SongFileOutcome WriteSongFile(const std::string& path, const std::string& text, mode_t mode);
