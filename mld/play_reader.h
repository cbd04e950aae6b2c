// The music macro language of the PC BASIC PLAY statement: "T120 O4 L8 CDE P4 >C", one string a
// line, bare or as the statement PLAY "...".
#pragma once

#include <string_view>
#include <vector>

#include "tune.h"

// Any text may be PLAY strings: the format taken when no other is recognised.
bool RecognisesPlay(std::string_view input);
// One tune a line that is not blank; its events only (the name is the caller's).
std::vector<TuneRead> ReadPlayTunes(std::string_view input);
