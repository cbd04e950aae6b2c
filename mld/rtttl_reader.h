// Ring-tone text: "name:d=4,o=6,b=63:8e6,8d#6,...", one tune per line.
#pragma once

#include <string_view>

#include "tune.h"

// True when the line looks like such a tune: a name and defaults, each ended by a colon.
bool LooksLikeRtttl(std::string_view line);
// Reads one line; lineNumber goes into the events and the error.
bool ReadRtttlTune(std::string_view line, int lineNumber, Tune& tune, TuneError& error);
