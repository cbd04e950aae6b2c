// A tune as ANSI music: PLAY strings of at most 250 characters, each "ESC [ M F ... SO".
#pragma once

#include <string>

#include "mld/mld_result.h"
#include "mld/formats/tune.h"

MldResult<std::string> WriteAnsiTune(const Tune& tune);
