// Boot-loader tunes: a tempo in beats a minute, then pairs of a pitch in hertz (0 a rest) and a
// duration in beats. One tune a line: bare ("480 440 1 0 1 880 2"), as the loader's setting
// (GRUB_INIT_TUNE="480 440 1", quoted or not, as in /etc/default/grub) or as its play command
// (play 480 440 1). Lines beginning with # are comments; the loader's other settings are passed
// over.
#pragma once

#include <string_view>
#include <vector>

#include "mld/formats/tune.h"

// True when every line that is not blank or a comment is such a tune, and one is. A file that sets
// the loader's other settings as well is not one: an export must not take its place.
bool RecognisesGrub(std::string_view input);
std::vector<TuneRead> ReadGrubTunes(std::string_view input, const TuneChoice&);
