// The PC speaker's square wave as 16-bit samples: stamped speaker changes in, samples out. A pure
// module, shared by the sound outputs and by anything that turns a speaker log into sound.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "platform/sound/band_limited_step.h"
#include "platform/host/host.h"

// Peak of the ideal square; the band-limited wave overshoots it by almost a half after its edges.
constexpr int16_t SquareAmplitude = 8000;

// The square is the ideal one plus a band-limited step's difference from the ideal step after each
// edge (a minimum-phase step: nothing before its edge), so a tone's cost grows with its edges.
struct SquareRenderer {
    int SampleRate = 48000;
    int64_t NextSample = 0;  // position of the next sample to come out
    uint16_t Divisor = 0;    // 0: silent
    const BandLimitedStep* Step = nullptr;
    bool Sounding = false;   // an audible divisor: tones above the harmonic limit are silent
    int Level = 0;           // the ideal square before the next edge: 1 high, -1 low, 0 before the first
    // The next edge lies at AnchorSample + FirstEdge + EdgesSinceAnchor * HalfPeriod.
    int64_t AnchorSample = 0;
    double FirstEdge = 0;
    int64_t EdgesSinceAnchor = 0;
    double HalfPeriod = 0;  // samples
    std::vector<float> Ahead;  // the steps' differences still to come, from NextSample on (Taps long)
    std::vector<float> Work;
};

void InitSquareRenderer(SquareRenderer& renderer, int sampleRate, int64_t firstSample = 0);

// The speaker takes the divisor at NextSample. From silence the wave rises, as the timer's output
// does, with its edge placed (StartLead) so that NextSample is the first sample it lifts from 0; a
// change of frequency while sounding goes on from where the wave is, adding no edge. A stop is
// immediate: the samples from NextSample on are 0.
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
