// A tune as one speaker command line: beep -f HZ -l MS -D REST -n -f ...
#pragma once

#include <string>

#include "mld/mld_result.h"
#include "mld/formats/tune.h"

MldResult<std::string> WriteBeepTune(const Tune& tune);
