// Reading tones back out of samples: where each one lies, its frequency and the level at a
// frequency. Header-only, so the sound benchmarks measure with the same rules as the tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <numbers>
#include <span>
#include <vector>

#include "platform/host/host.h"
#include "platform/sound/fourier_transform.h"
#include "platform/sound/square_renderer.h"

// A run of non-zero samples, first and last inclusive; silence is exact zeros.
struct Burst {
    int64_t First;
    int64_t Last;
};

// Runs separated by at least minimumGap zeros (a tone's own samples are almost never exactly 0).
inline std::vector<Burst> FindBursts(std::span<const int16_t> samples, int64_t minimumGap = 16) {
    std::vector<Burst> bursts;
    const int64_t count = static_cast<int64_t>(samples.size());
    for (int64_t i = 0; i < count; ++i) {
        if (samples[i] == 0) continue;
        if (!bursts.empty() && i - bursts.back().Last <= minimumGap) {
            bursts.back().Last = i;
        } else {
            bursts.push_back({i, i});
        }
    }
    return bursts;
}

// The frequency from the zero crossings between first and last (inclusive); 0 with fewer than two.
inline double MeasureHz(std::span<const int16_t> samples, int64_t first, int64_t last, int sampleRate) {
    double firstCrossing = 0;
    double lastCrossing = 0;
    int crossings = 0;
    for (int64_t i = first; i < last; ++i) {
        const double a = samples[i];
        const double b = samples[i + 1];
        if ((a > 0) == (b > 0)) continue;
        const double at = static_cast<double>(i) + a / (a - b);
        if (crossings == 0) firstCrossing = at;
        lastCrossing = at;
        ++crossings;
    }
    if (crossings < 2) return 0;
    return (crossings - 1) / (2.0 * (lastCrossing - firstCrossing)) * sampleRate;
}

// Amplitude at hz (Hann-windowed) between first and last, in dB against SquareAmplitude.
inline double LevelDb(std::span<const int16_t> samples, int64_t first, int64_t last, double hz, int sampleRate) {
    std::complex<double> sum;
    double weights = 0;
    const double length = static_cast<double>(last - first);
    for (int64_t i = first; i <= last; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i - first) / length);
        const double angle = 2 * std::numbers::pi * hz * static_cast<double>(i) / sampleRate;
        sum += window * samples[i] * std::polar(1.0, -angle);
        weights += window;
    }
    const double amplitude = 2 * std::abs(sum) / weights;
    return 20 * std::log10(std::max(amplitude, 1e-9) / SquareAmplitude);
}

// How much of a steady tone's energy lies where none should, in dB against the whole signal:
// above the harmonic limit, and away from the tone's odd harmonics anywhere up to half the rate.
struct AliasFloor {
    double AboveLimitDb;
    double OffHarmonicsDb;
};

// From the longest power-of-two stretch of samples, through a Kaiser window whose side lobes lie far
// below the floors measured; a bin counts as a harmonic's within a dozen bins of it.
inline AliasFloor MeasureAliasFloor(std::span<const int16_t> samples, double hz, int sampleRate, double limitHz) {
    std::size_t size = 1;
    while (2 * size <= samples.size()) size *= 2;
    std::vector<std::complex<double>> spectrum(size);
    for (std::size_t i = 0; i < size; ++i) {
        const double position = 2.0 * static_cast<double>(i) / static_cast<double>(size - 1) - 1;
        spectrum[i] = samples[samples.size() - size + i] * KaiserWindow(position, 16);
    }
    FourierTransform(spectrum);
    const double binHz = static_cast<double>(sampleRate) / static_cast<double>(size);
    double whole = 0, aboveLimit = 0, offHarmonics = 0;
    for (std::size_t bin = 0; bin <= size / 2; ++bin) {
        const double energy = std::norm(spectrum[bin]);
        const double frequency = static_cast<double>(bin) * binHz;
        // The nearest odd harmonic.
        const double harmonic = (2 * std::floor(frequency / (2 * hz)) + 1) * hz;
        whole += energy;
        if (frequency > limitHz) aboveLimit += energy;
        if (std::abs(frequency - harmonic) > 12 * binHz) offHarmonics += energy;
    }
    const auto db = [&](double part) { return 10 * std::log10(std::max(part, 1e-30) / whole); };
    return {db(aboveLimit), db(offHarmonics)};
}

// A tone from a change out of silence to the next change into silence, and how far its first and
// last samples lie from where the stamps put them.
struct ToneDeviation {
    int64_t StartMicros;
    int64_t EndMicros;
    int64_t First;  // samples off (actual minus ideal)
    int64_t Last;
};

// The ideal place of each tone counts from the first tone's actual first sample, which fixes the
// origin. Empty when the samples do not hold one burst per tone.
inline std::vector<ToneDeviation> ToneDeviations(std::span<const int16_t> samples,
                                                 std::span<const SpeakerChange> changes, int sampleRate) {
    std::vector<ToneDeviation> tones;
    for (std::size_t i = 0; i + 1 < changes.size(); ++i) {
        if (changes[i].Divisor == 0) continue;
        if (i == 0 || changes[i - 1].Divisor == 0) tones.push_back({changes[i].AtMicros, 0, 0, 0});
        if (changes[i + 1].Divisor == 0) tones.back().EndMicros = changes[i + 1].AtMicros;
    }
    const std::vector<Burst> bursts = FindBursts(samples);
    if (tones.empty() || bursts.size() != tones.size()) return {};
    const int64_t origin = tones.front().StartMicros;
    for (std::size_t i = 0; i < tones.size(); ++i) {
        const int64_t first = bursts.front().First + SampleAtMicros(tones[i].StartMicros, origin, sampleRate);
        const int64_t end = bursts.front().First + SampleAtMicros(tones[i].EndMicros, origin, sampleRate);
        tones[i].First = bursts[i].First - first;
        tones[i].Last = bursts[i].Last - (end - 1);
    }
    return tones;
}

// A file of 16-bit little-endian mono samples, as the tests' recording ALSA device writes it.
inline std::vector<int16_t> ReadRawSamples(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), {}};
    std::vector<int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}
