#include "platform/sound/band_limited_step.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>

#include "platform/sound/fourier_transform.h"

namespace {

constexpr double AudibleLimitHz = 20000.0;
// The band the step passes ends this far below the limit; from the limit on it stops.
constexpr double PassBandFraction = 0.95;
// Stop-band attenuation: the aliases of every harmonic and the harmonics above the limit lie
// below the 16-bit samples' own rounding.
constexpr double StopBandDb = 110.0;
// Rows per sample scale with the limit over the rate, so that interpolating between rows stays as
// exact at every rate.
constexpr double RowsPerLimitCycle = 64.0 * 48000.0 / AudibleLimitHz;
// The minimum-phase filter is made at this many points a sample, which keeps its transforms short,
// and then resampled to the rows: it holds nothing near its own half rate, so a short windowed sinc
// resamples it exactly enough.
constexpr int DesignPoints = 2;
constexpr int ResamplingHalfWidth = 8;
constexpr double ResamplingBeta = 12.3;  // a Kaiser window for 120 dB
// The step's tail is cut where it stays this close to the ideal step.
constexpr double TailTolerance = 1e-6;

double Sinc(double x) { return x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x); }

// A Kaiser-windowed low-pass at `phases` points a sample, summing to `phases`.
std::vector<double> LinearPhaseLowPass(int sampleRate, int phases, int taps) {
    const double limit = HarmonicLimitHz(sampleRate);
    const double cutoff = (1 + PassBandFraction) / 2 * limit / sampleRate;  // cycles per sample
    const double beta = 0.1102 * (StopBandDb - 8.7);
    const int points = taps * phases;
    const double centre = (points - 1) / 2.0;
    std::vector<double> filter(static_cast<std::size_t>(points));
    double sum = 0;
    for (int m = 0; m < points; ++m) {
        const double t = (m - centre) / phases;
        filter[m] = 2 * cutoff * Sinc(2 * cutoff * t) * KaiserWindow((m - centre) / centre, beta);
        sum += filter[m];
    }
    for (double& value : filter) value *= phases / sum;
    return filter;
}

// The minimum-phase filter of the same magnitude, through the folded real cepstrum.
std::vector<double> MinimumPhase(const std::vector<double>& filter) {
    std::size_t size = 1;
    while (size < 4 * filter.size()) size <<= 1;
    std::vector<std::complex<double>> spectrum(size);
    std::copy(filter.begin(), filter.end(), spectrum.begin());
    FourierTransform(spectrum);
    double peak = 0;
    for (const auto& value : spectrum) peak = std::max(peak, std::abs(value));
    for (auto& value : spectrum) value = std::log(std::max(std::abs(value), peak * 1e-9));
    FourierTransform(spectrum, true);
    for (std::size_t k = 1; k < size / 2; ++k) {
        spectrum[k] = 2.0 * spectrum[k].real();
        spectrum[size - k] = 0;
    }
    spectrum[0] = spectrum[0].real();
    spectrum[size / 2] = spectrum[size / 2].real();
    FourierTransform(spectrum);
    for (auto& value : spectrum) value = std::exp(value);
    FourierTransform(spectrum, true);
    std::vector<double> result(filter.size());
    for (std::size_t m = 0; m < result.size(); ++m) result[m] = spectrum[m].real();
    return result;
}

// The filter at `phases` points a sample (a multiple of DesignPoints) from its values at
// DesignPoints a sample.
std::vector<double> Resample(const std::vector<double>& filter, int phases) {
    const int factor = phases / DesignPoints;
    const int width = 2 * ResamplingHalfWidth;
    // The weights depend only on the new point's offset within a design point.
    std::vector<double> weights(static_cast<std::size_t>(factor * width));
    for (int offset = 0; offset < factor; ++offset) {
        for (int j = 0; j < width; ++j) {
            const double x = static_cast<double>(offset) / factor + ResamplingHalfWidth - 1 - j;
            weights[static_cast<std::size_t>(offset * width + j)] =
                Sinc(x) * KaiserWindow(x / ResamplingHalfWidth, ResamplingBeta);
        }
    }
    const auto count = static_cast<int64_t>(filter.size());
    std::vector<double> result(filter.size() * factor);
    for (int64_t k = 0; k < static_cast<int64_t>(result.size()); ++k) {
        const int64_t base = k / factor - (ResamplingHalfWidth - 1);
        const double* weight = weights.data() + (k % factor) * width;
        double sum = 0;
        for (int j = 0; j < width; ++j) {
            const int64_t m = base + j;
            if (m >= 0 && m < count) sum += weight[j] * filter[static_cast<std::size_t>(m)];
        }
        result[static_cast<std::size_t>(k)] = sum / factor;
    }
    return result;
}

BandLimitedStep MakeStep(int sampleRate) {
    const double limit = HarmonicLimitHz(sampleRate);
    const double transition = (1 - PassBandFraction) * limit / sampleRate;
    const int taps = static_cast<int>(std::ceil((StopBandDb - 8) / (2.285 * 2 * std::numbers::pi * transition)));
    const int designPhases = static_cast<int>(std::ceil(RowsPerLimitCycle * limit / sampleRate / DesignPoints));
    const int phases = DesignPoints * std::max(2, designPhases);
    const std::vector<double> impulse =
        Resample(MinimumPhase(LinearPhaseLowPass(sampleRate, DesignPoints, taps)), phases);

    // The step at k / phases samples after the edge, ending at exactly 1.
    std::vector<double> step(impulse.size() + 1);
    for (std::size_t k = 0; k < impulse.size(); ++k) step[k + 1] = step[k] + impulse[k];
    for (double& value : step) value /= step.back();
    std::size_t end = step.size();
    while (end > 1 && std::abs(step[end - 1] - 1) < TailTolerance) --end;

    BandLimitedStep result;
    result.Phases = phases;
    std::size_t lead = 0;
    while (step[lead] < StartLevel) ++lead;
    result.StartLead = static_cast<double>(lead) / phases;
    result.Taps = static_cast<int>((end + phases - 1) / phases);
    const auto residual = [&](std::size_t k) { return k < step.size() ? step[k] - 1 : 0.0; };
    result.Values.resize(static_cast<std::size_t>(phases + 1) * result.Taps);
    result.Slopes.resize(static_cast<std::size_t>(phases) * result.Taps);
    for (int p = 0; p <= phases; ++p) {
        for (int i = 0; i < result.Taps; ++i) {
            const std::size_t k = static_cast<std::size_t>(i) * phases + p;
            result.Values[static_cast<std::size_t>(p) * result.Taps + i] = static_cast<float>(residual(k));
            if (p < phases) {
                result.Slopes[static_cast<std::size_t>(p) * result.Taps + i] =
                    static_cast<float>(residual(k + 1) - residual(k));
            }
        }
    }
    return result;
}

}  // namespace

double HarmonicLimitHz(int sampleRate) { return std::min(AudibleLimitHz, 0.45 * sampleRate); }

const BandLimitedStep& BandLimitedStepFor(int sampleRate) {
    static std::mutex guard;
    static std::map<int, std::unique_ptr<BandLimitedStep>> steps;
    const std::lock_guard lock(guard);
    auto& step = steps[sampleRate];
    if (!step) step = std::make_unique<BandLimitedStep>(MakeStep(sampleRate));
    return *step;
}
