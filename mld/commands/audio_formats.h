// The audio formats `mld render` writes, as one table: --format and OUT's extension choose a row;
// the rates it takes, the test of an existing OUT's kind, the usage and the help all read it.
#pragma once

#include <span>
#include <string>
#include <string_view>

struct AudioFormat {
    std::string_view Name;         // what --format takes, and OUT's extension that chooses it
    std::string_view Description;  // what --help says it is
    int SndfileFormat;             // libsndfile's major format and encoding
    std::span<const int> Rates;    // the only sample rates it takes; empty: every rate render takes
    // Whether the start of an existing file (whole: all of it) is of this format, so OUT may be replaced.
    bool (*IsOwnKind)(std::string_view start, bool whole);
    bool FourGiBLimit;  // 32-bit sizes: a render must fit in 4 GiB
};

// In the order the help shows them; the first (WAV) is the default.
std::span<const AudioFormat> AudioFormats();
// The format of that name; nullptr when there is none.
const AudioFormat* FindAudioFormat(std::string_view name);
// The format OUT's extension names (any case); WAV for any other name.
const AudioFormat& AudioFormatOfPath(std::string_view path);
// The names joined: ("|", "|") gives "wav|flac|...|mp3".
std::string AudioFormatNames(std::string_view separator, std::string_view lastSeparator);

bool TakesRate(const AudioFormat& format, int rate);
// The rates the format takes, for a message: "8000, 12000, 16000, 24000 or 48000".
std::string RatesOf(const AudioFormat& format);
// Whether this system's libsndfile writes the format (libsndfile is built with or without the
// Ogg, Opus and MPEG libraries).
bool AudioFormatAvailable(const AudioFormat& format);
