// A tune as a board tone file: its name in a comment, the time unit that counts every length in
// whole units, the pitch of C at A4 = 440 Hz, then a note or a rest a line.
#pragma once

#include <string>

#include "mld/mld_result.h"
#include "mld/formats/tune.h"

MldResult<std::string> WriteTonTune(const Tune& tune);
