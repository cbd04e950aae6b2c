// ANSI music: the PLAY strings that board terminals play, "ESC [ | ... SO" (or ESC [ M, ESC [ N),
// inside a screen file or any text. Everything around them (text, colour sequences, the SI after
// the SO) is skipped.
#pragma once

#include <string_view>
#include <vector>

#include "mld/formats/tune.h"

// The input holds the escape that opens a music string.
bool RecognisesAnsi(std::string_view input);
// The strings of the input as one tune, each going on with the state the one before left; a
// string that does not read as PLAY is warned with its byte offset and left out.
std::vector<TuneRead> ReadAnsiTunes(std::string_view input, const TuneChoice&);
