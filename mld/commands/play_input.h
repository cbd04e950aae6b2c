// What `mld play` plays from a file: a song as it is, or the tunes of a tune file as song lines.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "mld/mld_result.h"
#include "mld/formats/tune_formats.h"

// A song, or a tune format, or neither.
struct PlayFormat {
    const TuneFormat* Tune = nullptr;  // nullptr: a song
    bool Unknown = false;              // nothing mld reads: no song, and no tune format recognises it
};

// "song" or a tune format's name, as --from takes them.
std::optional<PlayFormat> FindPlayFormat(std::string_view name);
// The formats' names joined, "song" first, as TuneFormatNames joins them.
std::string PlayFormatNames(std::string_view separator, std::string_view lastSeparator);

// A song has a line the player would sound or keep silent, a line whose first word is TONE or WAIT
// with a number or nothing after it, or a comment line, unless a tune format's signature is found;
// anything else is a tune file, when a tune format recognises it.
PlayFormat RecognisePlayFormat(std::string_view input);

// The song text that plays the input: the input itself, or its tunes imported (what was read of
// them, when some could not be); a failure naming the formats for an input of no known kind.
MldResult<std::string> SongTextOf(std::string_view input, const PlayFormat& format, const std::string& inputName);
