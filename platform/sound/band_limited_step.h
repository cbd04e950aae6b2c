// The square's edge as a sample rate can carry it: a minimum-phase band-limited step, tabulated at
// fine offsets within a sample. A renderer adds it at each edge of the ideal square, so a tone
// costs per edge, not per harmonic, and nothing comes before an edge.
#pragma once

#include <vector>

// The step's height at a tone's first sample.
constexpr double StartLevel = 1.0 / 1024;

// Only frequencies below this sound: above it the step is silent, so nothing aliases.
double HarmonicLimitHz(int sampleRate);

struct BandLimitedStep {
    int Taps = 0;    // samples after an edge on which the step differs from the ideal one
    int Phases = 0;  // rows per sample
    // From a tone's rising edge to its first sample: where the step has just left 0 (StartLevel).
    // The samples before are cut, so a tone starts on its sample with a step too small to hear.
    double StartLead = 0;
    // Row p (0 to Phases) holds, at tap i, the band-limited step minus the ideal one at i + p / Phases
    // samples after the edge (the ideal one is already 1 there); Slopes holds row p + 1 minus row p.
    std::vector<float> Values;
    std::vector<float> Slopes;

    const float* Row(int phase) const { return Values.data() + static_cast<std::size_t>(phase) * Taps; }
    const float* SlopeRow(int phase) const { return Slopes.data() + static_cast<std::size_t>(phase) * Taps; }
};

// The step for a sample rate, made on first use and kept; safe from any thread.
const BandLimitedStep& BandLimitedStepFor(int sampleRate);
