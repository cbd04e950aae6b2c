// Ring-tone text: "name:d=4,o=6,b=63:8e6,8d#6,...", one tune per line.
#pragma once

#include <string_view>
#include <vector>

#include "mld/formats/tune.h"

// True when the input's first line that is not blank looks like such a tune: a name and defaults,
// each ended by a colon.
bool RecognisesRtttl(std::string_view input);
std::vector<TuneRead> ReadRtttlTunes(std::string_view input, const TuneChoice&);
