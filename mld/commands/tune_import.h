// `mld import`: tunes of a public single-voice format turned into chat songs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mld/mld_result.h"
#include "mld/formats/tune_formats.h"

struct ImportedSong {
    std::string TuneName;  // as the input names the tune; empty when it does not
    std::string Text;      // CR LF lines
};

// Every tune read as a song, in order. It fails when a tune could not be read (it is left out) or
// there was none. inputName names the input in messages and gives an unnamed tune its comment. The
// warnings come one line for each kind.
MldResult<std::vector<ImportedSong>> ImportSongs(std::string_view input, const TuneFormat& format,
                                                 const TuneChoice& choice, const std::string& inputName);
// The songs of all the tunes as one.
MldResult<std::string> ImportTunes(std::string_view input, const TuneFormat& format, const TuneChoice& choice,
                                   const std::string& inputName);

// The warning that melodium's editor would cut the song (more lines than it keeps); none when it
// would not.
std::optional<std::string> CutByTheEditor(const std::string& songText, const std::string& songName);

// The song file name of a tune in DOS form: its letters and digits in upper case, at most 8, and
// .MLD ("TUNE" when it has none); number > 0 takes the next free number at its end.
std::string SongFileNameOf(const std::string& tuneName, int number);
// --split: each song written as a new file in directory under its tune's name; the paths written.
MldResult<std::vector<std::string>> WriteSongsApart(const std::vector<ImportedSong>& songs, const std::string& directory);
