#include "platform/sound/square_renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/host/host.h"

namespace {

// Samples rendered at a time: the steps of their edges are added in one buffer.
constexpr int64_t BlockSamples = 1024;

int64_t FloorDivide(int64_t numerator, int64_t denominator) {
    const int64_t quotient = numerator / denominator;
    return (numerator % denominator != 0 && (numerator < 0) != (denominator < 0)) ? quotient - 1
                                                                                  : quotient;
}

// The next edge, in samples after `sample`.
double NextEdgeAfter(const SquareRenderer& renderer, int64_t sample) {
    return static_cast<double>(renderer.AnchorSample - sample) + renderer.FirstEdge +
           static_cast<double>(renderer.EdgesSinceAnchor) * renderer.HalfPeriod;
}

void Silence(SquareRenderer& renderer) {
    renderer.Sounding = false;
    renderer.Level = 0;
    std::fill(renderer.Ahead.begin(), renderer.Ahead.end(), 0.0f);
}

// Adds the step of an edge `after` samples (0 to 1) before the buffer's sample `first`, the first at
// its new level, from the buffer's start on: a tone's first edge lies before the samples it sounds in.
// The loop is the whole cost of a high tone: where the processor has them, eight lanes in place of four
// (the same sums: no fused multiply-add).
__attribute__((target_clones("avx2", "default")))
void AddStep(const BandLimitedStep& step, float* buffer, int64_t first, double after, float jump) {
    const double row = after * step.Phases;
    const int phase = std::min(static_cast<int>(row), step.Phases - 1);
    const float fraction = static_cast<float>(row - phase);
    const int64_t skipped = std::max<int64_t>(-first, 0);
    if (skipped >= step.Taps) return;
    const float* values = step.Row(phase) + skipped;
    const float* slopes = step.SlopeRow(phase) + skipped;
    float* target = buffer + first + skipped;
    const int64_t taps = step.Taps - skipped;
    const float slopeJump = jump * fraction;
    for (int64_t i = 0; i < taps; ++i) target[i] += jump * values[i] + slopeJump * slopes[i];
}

// One block of at most BlockSamples samples, with the steps of the edges that reach it.
void RenderBlock(SquareRenderer& renderer, int64_t count, int16_t* out) {
    const BandLimitedStep& step = *renderer.Step;
    const std::size_t taps = renderer.Ahead.size();
    float* buffer = renderer.Work.data();
    std::copy(renderer.Ahead.begin(), renderer.Ahead.end(), buffer);
    std::fill(buffer + taps, buffer + taps + count, 0.0f);
    int64_t filled = 0;
    for (;;) {
        // The edge from the anchor, so that where a block begins changes nothing in the samples; the
        // first sample at its new level is the one just after it.
        const double offset = renderer.FirstEdge + static_cast<double>(renderer.EdgesSinceAnchor) * renderer.HalfPeriod;
        const double whole = std::floor(offset);
        const int64_t first = renderer.AnchorSample + static_cast<int64_t>(whole) + 1 - renderer.NextSample;
        if (first >= count) break;
        for (int64_t i = filled; i < first; ++i) buffer[i] += static_cast<float>(renderer.Level);
        filled = std::max<int64_t>(first, 0);
        const int level = renderer.Level > 0 ? -1 : 1;
        AddStep(step, buffer, first, 1 - (offset - whole), static_cast<float>(level - renderer.Level));
        renderer.Level = level;
        ++renderer.EdgesSinceAnchor;
    }
    for (int64_t i = filled; i < count; ++i) buffer[i] += static_cast<float>(renderer.Level);
    for (int64_t i = 0; i < count; ++i) {
        // Rounded by truncating a positive value, which the loop vectorises (lrint is a call). No
        // clamp: the wave's peak stays below 1.5 times SquareAmplitude, far inside 16 bits.
        const float shifted = buffer[i] * SquareAmplitude + 32768.5f;
        out[i] = static_cast<int16_t>(static_cast<int32_t>(shifted) - 32768);
    }
    std::copy(buffer + count, buffer + count + taps, renderer.Ahead.begin());
    renderer.NextSample += count;
}

}  // namespace

void InitSquareRenderer(SquareRenderer& renderer, int sampleRate, int64_t firstSample) {
    renderer = SquareRenderer{};
    renderer.SampleRate = sampleRate;
    renderer.NextSample = firstSample;
    renderer.Step = &BandLimitedStepFor(sampleRate);
    renderer.Ahead.assign(static_cast<std::size_t>(renderer.Step->Taps), 0.0f);
    renderer.Work.assign(static_cast<std::size_t>(renderer.Step->Taps + BlockSamples), 0.0f);
}

void SetSquareDivisor(SquareRenderer& renderer, uint16_t divisor) {
    if (divisor == renderer.Divisor) return;
    renderer.Divisor = divisor;
    const double hz = divisor == 0 ? 0.0 : static_cast<double>(TimerClockHz) / divisor;
    if (divisor == 0 || hz >= HarmonicLimitHz(renderer.SampleRate)) {
        Silence(renderer);
        return;
    }
    const double halfPeriod = renderer.SampleRate / (2 * hz);
    double nextEdge = -renderer.Step->StartLead;  // from silence
    if (renderer.Sounding) {
        nextEdge = NextEdgeAfter(renderer, renderer.NextSample);
        // The band-limited edge has the same shape at every frequency, so keeping the time since the
        // last edge keeps the wave continuous. When the new half period has already passed, the
        // next edge falls on the change. A first edge not yet taken stays where it is.
        if (renderer.Level != 0) {
            nextEdge += halfPeriod - renderer.HalfPeriod;
            if (nextEdge < -1) nextEdge = -0.5;
        }
    }
    renderer.Sounding = true;
    renderer.HalfPeriod = halfPeriod;
    renderer.AnchorSample = renderer.NextSample;
    renderer.FirstEdge = nextEdge;
    renderer.EdgesSinceAnchor = 0;
}

int64_t RenderSquare(SquareRenderer& renderer, int64_t endSample, int16_t* out) {
    const int64_t count = endSample - renderer.NextSample;
    if (count <= 0) return 0;
    if (!renderer.Sounding) {
        std::fill(out, out + count, int16_t{0});
        renderer.NextSample = endSample;
        return count;
    }
    for (int64_t done = 0; done < count; done += BlockSamples) {
        RenderBlock(renderer, std::min(BlockSamples, count - done), out + done);
    }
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
