// A tune as ANSI music: PLAY strings of at most 250 characters, each "ESC [ M F ... SO".
#pragma once

#include <string>

#include "mld_result.h"
#include "tune.h"

MldResult<std::string> WriteAnsiTune(const Tune& tune);
