// Standard MIDI files (formats 0 and 1) as single-voice tunes: one track and channel, its chords and
// overlaps reduced to the highest note sounding, timed by the tempo changes of every track.
#pragma once

#include <string_view>
#include <vector>

#include "mld/formats/tune.h"

// The file begins with its header chunk, "MThd".
bool RecognisesMidi(std::string_view input);
// The one tune the choice picks (by default the track and channel, drums left out, with the most
// notes), or the file's first fault with its byte offset.
std::vector<TuneRead> ReadMidiTunes(std::string_view input, const TuneChoice& choice);
