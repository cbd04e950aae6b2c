// The PC speaker's square wave as 16-bit samples: stamped speaker changes in, samples out. A pure
// module, shared by the sound outputs and by anything that turns a speaker log into sound.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "host.h"

// Peak of the ideal square; the band-limited wave overshoots it by about a fifth at its edges.
constexpr int16_t SquareAmplitude = 8000;
// Only odd harmonics below this sound: higher ones would alias, and tones above it fall silent.
constexpr double SquareHarmonicLimitHz = 20000.0;

struct SquareRenderer {
    int SampleRate = 48000;
    int64_t NextSample = 0;  // position of the next sample to come out
    uint16_t Divisor = 0;    // 0: silent
    // The wave's phase in cycles is PhaseAtAnchor + (n - AnchorSample) * CyclesPerSample.
    int64_t AnchorSample = 0;
    double PhaseAtAnchor = 0;
    double CyclesPerSample = 0;
    int OddHarmonics = 0;  // how many of 1, 3, 5, ... lie below the limit
};

void InitSquareRenderer(SquareRenderer& renderer, int sampleRate, int64_t firstSample = 0);

// The speaker takes the divisor at NextSample. From silence the wave starts high, as the timer's
// output does; a change of frequency while sounding goes on from where the wave is, adding no edge.
void SetSquareDivisor(SquareRenderer& renderer, uint16_t divisor);

// Renders NextSample up to endSample (exclusive) into out. Returns the number of samples; none when
// endSample is not ahead.
int64_t RenderSquare(SquareRenderer& renderer, int64_t endSample, int16_t* out);

// Maps a stamp (microseconds) to a sample position.
using StampToSample = std::function<int64_t(int64_t micros)>;

// Renders up to endSample, taking effect each change from the front of pending whose position lies
// before endSample (a change whose position has already passed takes effect at once). The changes
// applied are removed from pending.
int64_t RenderPendingChanges(SquareRenderer& renderer, std::deque<SpeakerChange>& pending,
                             const StampToSample& toSample, int64_t endSample, int16_t* out);

// The sample nearest to a stamp when sample 0 lies at originMicros.
int64_t SampleAtMicros(int64_t micros, int64_t originMicros, int sampleRate);

// A whole speaker log as samples: sample 0 lies at originMicros, the last one just before endMicros.
std::vector<int16_t> RenderSpeakerLog(std::span<const SpeakerChange> changes, int64_t originMicros,
                                      int64_t endMicros, int sampleRate);
