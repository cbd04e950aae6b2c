// `mld render`: a song file played by the song interpreter on the render host, as samples.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "mld/commands/audio_formats.h"
#include "mld/mld_result.h"
#include "mld/hosts/render_host.h"

constexpr int DefaultRenderRate = 48000;
constexpr int LowestRenderRate = 8000, HighestRenderRate = 192000;

struct RenderedSong {
    int64_t Samples = 0;
    int64_t PlayedMicros = 0;  // the song's own length
};

// Plays the song and hands its samples to sink (none: nothing is rendered) (and each change of the speaker to observer, when
// given); fails when the song cannot be opened.
MldResult<RenderedSong> RenderSong(const std::string& songPath, int sampleRate, const SampleSink& sink,
                                   std::function<void(const SpeakerChange&)> observer = {});
// The same into a mono file of that format at sampleRate (one the format takes), written as
// output_file says: an existing OUT of another kind is kept unless force; a song longer than a WAV
// holds is refused before writing; a failure leaves OUT as it was.
MldResult<RenderedSong> RenderSongToFile(const std::string& songPath, const std::string& outPath,
                                         const AudioFormat& format, int sampleRate, bool force = false);
