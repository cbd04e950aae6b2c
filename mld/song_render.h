// `mld render`: a song file played by the song interpreter on the render host, as samples.
#pragma once

#include <cstdint>
#include <string>

#include "render_host.h"

constexpr int DefaultRenderRate = 48000;
constexpr int LowestRenderRate = 8000, HighestRenderRate = 192000;

struct RenderedSong {
    int64_t Samples = 0;
    int64_t PlayedMicros = 0;  // the song's own length
};

// Plays the song and hands its samples to sink. False, with the reason in problem, when the song
// cannot be opened.
bool RenderSong(const std::string& songPath, int sampleRate, const SampleSink& sink, RenderedSong& rendered,
                std::string& problem);
// The same into a 16-bit mono WAV file at sampleRate.
bool RenderSongToWav(const std::string& songPath, const std::string& wavPath, int sampleRate,
                     RenderedSong& rendered, std::string& problem);

// Why a file could not be opened, from the DOS error code of the open.
std::string OpenProblem(const std::string& path, uint8_t dosError);
