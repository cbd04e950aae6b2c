#include "square_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "speaker.h"

namespace {

// The lowest tone a 16-bit divisor gives (18.2 Hz) has 549 odd harmonics below 20 kHz.
constexpr int MaxOddHarmonics = 1024;

const std::array<double, MaxOddHarmonics>& OddReciprocals() {
    static const std::array<double, MaxOddHarmonics> table = [] {
        std::array<double, MaxOddHarmonics> values{};
        for (int j = 0; j < MaxOddHarmonics; ++j) values[j] = 1.0 / (2 * j + 1);
        return values;
    }();
    return table;
}

double PhaseAt(const SquareRenderer& renderer, int64_t sample) {
    const double phase = renderer.PhaseAtAnchor +
                         static_cast<double>(sample - renderer.AnchorSample) * renderer.CyclesPerSample;
    return phase - std::floor(phase);
}

// Samples computed side by side: each one's harmonics form a chain of dependent steps, so a block
// of independent chains keeps the processor busy. Every sample's own steps stay exactly as they
// would be alone.
constexpr int64_t BlockSamples = 16;

// The square's Fourier series, cut before the harmonic limit, for `count` (at most BlockSamples)
// phases; sin(kx) for odd k by the recurrence sin((k+2)x) = 2cos(2x) sin(kx) - sin((k-2)x).
void BandLimitedSquares(const double* phases, int64_t count, int oddHarmonics, double* waves) {
    double twiceCos2X[BlockSamples], previous[BlockSamples], current[BlockSamples], sum[BlockSamples];
    for (int64_t i = 0; i < count; ++i) {
        const double x = 2.0 * std::numbers::pi * phases[i];
        const double sinX = std::sin(x);
        twiceCos2X[i] = 2.0 * std::cos(2.0 * x);
        previous[i] = -sinX;
        current[i] = sinX;
        sum[i] = sinX;
    }
    const auto& reciprocals = OddReciprocals();
    for (int j = 1; j < oddHarmonics; ++j) {
        const double reciprocal = reciprocals[j];
        for (int64_t i = 0; i < count; ++i) {
            const double next = twiceCos2X[i] * current[i] - previous[i];
            previous[i] = current[i];
            current[i] = next;
            sum[i] += next * reciprocal;
        }
    }
    for (int64_t i = 0; i < count; ++i) waves[i] = 4.0 / std::numbers::pi * sum[i];
}

int CountOddHarmonics(double hz, int sampleRate) {
    const double limit = std::min(SquareHarmonicLimitHz, 0.45 * sampleRate);
    int count = 0;
    while (count < MaxOddHarmonics && (2 * count + 1) * hz < limit) ++count;
    return count;
}

int64_t FloorDivide(int64_t numerator, int64_t denominator) {
    const int64_t quotient = numerator / denominator;
    return (numerator % denominator != 0 && (numerator < 0) != (denominator < 0)) ? quotient - 1
                                                                                  : quotient;
}

}  // namespace

void InitSquareRenderer(SquareRenderer& renderer, int sampleRate, int64_t firstSample) {
    renderer = SquareRenderer{};
    renderer.SampleRate = sampleRate;
    renderer.NextSample = firstSample;
}

void SetSquareDivisor(SquareRenderer& renderer, uint16_t divisor) {
    if (divisor == renderer.Divisor) return;
    const bool wasSounding = renderer.Divisor != 0;
    renderer.Divisor = divisor;
    if (divisor == 0) return;

    const double oldCyclesPerSample = renderer.CyclesPerSample;
    const double phaseNow = wasSounding ? PhaseAt(renderer, renderer.NextSample) : 0.0;
    const double hz = static_cast<double>(TimerClockHz) / divisor;
    renderer.CyclesPerSample = hz / renderer.SampleRate;
    renderer.OddHarmonics = CountOddHarmonics(hz, renderer.SampleRate);
    renderer.AnchorSample = renderer.NextSample;
    if (!wasSounding) {
        // A new tone's rising edge lies half a sample before its first sample, so that sample is
        // already high and the tone begins on exactly the sample its stamp names.
        renderer.PhaseAtAnchor = 0.5 * renderer.CyclesPerSample;
        return;
    }
    // The band-limited edge has the same shape at every frequency, so keeping the time since the
    // last edge (not the phase in cycles) keeps the wave continuous. When the new half period has
    // already passed, the next edge falls on the change.
    const double half = phaseNow < 0.5 ? 0.0 : 0.5;
    const double samplesSinceEdge = (phaseNow - half) / oldCyclesPerSample;
    const double newPhaseInHalf = samplesSinceEdge * renderer.CyclesPerSample;
    renderer.PhaseAtAnchor = newPhaseInHalf < 0.5 ? half + newPhaseInHalf : half + 0.5;
}

int64_t RenderSquare(SquareRenderer& renderer, int64_t endSample, int16_t* out) {
    const int64_t count = endSample - renderer.NextSample;
    if (count <= 0) return 0;
    if (renderer.Divisor == 0 || renderer.OddHarmonics == 0) {
        std::fill(out, out + count, int16_t{0});
    } else {
        for (int64_t start = 0; start < count; start += BlockSamples) {
            const int64_t block = std::min(BlockSamples, count - start);
            double phases[BlockSamples], waves[BlockSamples];
            for (int64_t i = 0; i < block; ++i) phases[i] = PhaseAt(renderer, renderer.NextSample + start + i);
            BandLimitedSquares(phases, block, renderer.OddHarmonics, waves);
            for (int64_t i = 0; i < block; ++i) {
                const double value = std::round(waves[i] * SquareAmplitude);
                out[start + i] = static_cast<int16_t>(std::clamp(value, -32767.0, 32767.0));
            }
        }
    }
    renderer.NextSample = endSample;
    return count;
}

int64_t RenderPendingChanges(SquareRenderer& renderer, std::deque<SpeakerChange>& pending,
                             const StampToSample& toSample, int64_t endSample, int16_t* out) {
    int64_t rendered = 0;
    auto advance = [&](int64_t until) { rendered += RenderSquare(renderer, until, out + rendered); };
    while (!pending.empty()) {
        const int64_t at = toSample(pending.front().AtMicros);
        if (at >= endSample) break;
        advance(at);
        SetSquareDivisor(renderer, pending.front().Divisor);
        pending.pop_front();
    }
    advance(endSample);
    return rendered;
}

int64_t SampleAtMicros(int64_t micros, int64_t originMicros, int sampleRate) {
    const int64_t scaled = (micros - originMicros) * sampleRate;
    return FloorDivide(2 * scaled + 1000000, 2000000);
}

std::vector<int16_t> RenderSpeakerLog(std::span<const SpeakerChange> changes, int64_t originMicros,
                                      int64_t endMicros, int sampleRate) {
    const int64_t end = SampleAtMicros(endMicros, originMicros, sampleRate);
    std::vector<int16_t> samples(static_cast<std::size_t>(std::max<int64_t>(end, 0)));
    SquareRenderer renderer;
    InitSquareRenderer(renderer, sampleRate);
    std::deque<SpeakerChange> pending(changes.begin(), changes.end());
    RenderPendingChanges(
        renderer, pending,
        [&](int64_t micros) { return SampleAtMicros(micros, originMicros, sampleRate); },
        static_cast<int64_t>(samples.size()), samples.data());
    return samples;
}
