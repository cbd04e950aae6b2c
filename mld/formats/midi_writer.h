// A tune as a standard MIDI file of format 0: one track, its name, one tempo, the notes on
// channel 1, timed exactly to the millisecond.
#pragma once

#include <string>

#include "mld/mld_result.h"
#include "mld/formats/tune.h"

MldResult<std::string> WriteMidiTune(const Tune& tune);
