// `mld import`: tunes of a public single-voice format turned into one chat song.
#pragma once

#include <string>
#include <string_view>

#include "mld_result.h"
#include "tune_formats.h"

// The song in CR LF lines. It fails when a tune could not be read (it is left out) or there was
// none. inputName names the input in messages and gives an unnamed tune its name.
MldResult<std::string> ImportTunes(std::string_view input, const TuneFormat& format, const std::string& inputName);
