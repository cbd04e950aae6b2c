// `mld import`: tunes of a public single-voice format turned into one chat song.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class TuneFormat { Recognise, Rtttl, Play };

struct ImportedSong {
    std::string Song;                   // CR LF lines
    std::vector<std::string> Messages;  // warnings and errors for stderr, one a line
    bool Failed = false;                // a tune could not be read (it is left out), or there was none
};

// inputName names the input in messages and gives a PLAY tune its name.
ImportedSong ImportTunes(std::string_view input, TuneFormat format, const std::string& inputName);
