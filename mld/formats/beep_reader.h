// Speaker command lines: beep -f 440 -l 200 -D 50 -n -f 880 -l 100, several joined by &&, ; or
// line ends (a backslash before a line end goes on with the line), after a $ prompt or not, with
// the shell's quotes. Only beep's options are read; anything that would run something else is
// refused where it stands, and nothing is ever run.
#pragma once

#include <string_view>
#include <vector>

#include "mld/formats/tune.h"

// True when the first command of the input is beep.
bool RecognisesBeep(std::string_view input);
// The input's command lines as one tune.
std::vector<TuneRead> ReadBeepTunes(std::string_view input, const TuneChoice&);
