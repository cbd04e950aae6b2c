// `mld render`: a song file played by the song interpreter on the render host, as samples.
#pragma once

#include <cstdint>
#include <string>

#include "mld_result.h"
#include "render_host.h"

constexpr int DefaultRenderRate = 48000;
constexpr int LowestRenderRate = 8000, HighestRenderRate = 192000;

struct RenderedSong {
    int64_t Samples = 0;
    int64_t PlayedMicros = 0;  // the song's own length
};

// Plays the song and hands its samples to sink; fails when the song cannot be opened.
MldResult<RenderedSong> RenderSong(const std::string& songPath, int sampleRate, const SampleSink& sink);
// The same into a 16-bit mono WAV file at sampleRate; a failure leaves no WAV file.
MldResult<RenderedSong> RenderSongToWav(const std::string& songPath, const std::string& wavPath, int sampleRate);
