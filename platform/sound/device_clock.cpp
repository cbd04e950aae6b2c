#include "platform/sound/device_clock.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

// A second-order loop on the fill error: slow enough that the jitter of the device's position
// (a period or so) barely moves the rate, fast enough to absorb a 0.2% offset within a minute
// while the fill strays by a few milliseconds only.
constexpr double ErrorSmoothingSeconds = 0.5;
constexpr double LoopGain = 0.5;         // per second, on the smoothed error
constexpr double IntegralGain = 0.09;    // per second squared

double Slope(double nominalRate, double ratio) { return nominalRate * ratio / 1e6; }

}  // namespace

int64_t MonotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void InitDeviceClock(DeviceClock& clock, double nominalRate, double targetFill) {
    clock = DeviceClock{};
    clock.NominalRate = nominalRate;
    clock.TargetFill = targetFill;
    clock.FramesPerMicro = Slope(nominalRate, 1.0);
}

void AnchorDeviceClock(DeviceClock& clock, int64_t frame, int64_t micros) {
    clock.AnchorFrame = frame;
    clock.AnchorMicros = static_cast<double>(micros);
    clock.SmoothedError = 0;
    clock.FramesPerMicro = Slope(clock.NominalRate, clock.RateRatio);
}

int64_t DeviceFrameAt(const DeviceClock& clock, int64_t micros) {
    const double offset = (static_cast<double>(micros) - clock.AnchorMicros) * clock.FramesPerMicro;
    return clock.AnchorFrame + static_cast<int64_t>(std::floor(offset + 0.5));
}

double DeviceMicrosAt(const DeviceClock& clock, int64_t frame) {
    return clock.AnchorMicros + static_cast<double>(frame - clock.AnchorFrame) / clock.FramesPerMicro;
}

void MoveDeviceClock(DeviceClock& clock, int64_t frame, int64_t micros) {
    clock.AnchorFrame = frame;
    clock.AnchorMicros = static_cast<double>(micros);
}

void TrackDeviceFill(DeviceClock& clock, int64_t nextFrame, double fill, double elapsedSeconds) {
    if (fill <= 0 || elapsedSeconds <= 0) return;
    // Keep the mapping continuous at the next frame to be written; only later frames move.
    clock.AnchorMicros = DeviceMicrosAt(clock, nextFrame);
    clock.AnchorFrame = nextFrame;

    const double error = (fill - clock.TargetFill) / clock.NominalRate;
    const double weight = std::min(1.0, elapsedSeconds / ErrorSmoothingSeconds);
    clock.SmoothedError += weight * (error - clock.SmoothedError);
    clock.RateRatio = std::clamp(clock.RateRatio - IntegralGain * clock.SmoothedError * elapsedSeconds,
                                 1.0 - DeviceRateTolerance, 1.0 + DeviceRateTolerance);
    const double ratio = std::clamp(clock.RateRatio - LoopGain * clock.SmoothedError,
                                    1.0 - DeviceRateTolerance, 1.0 + DeviceRateTolerance);
    clock.FramesPerMicro = Slope(clock.NominalRate, ratio);
}
