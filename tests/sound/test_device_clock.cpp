#include "platform/sound/device_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace {

constexpr double Rate = 48000;
constexpr double TargetFill = 720;  // 15 ms
constexpr int64_t SlackMicros = 7000;

// The parameter: the device's real rate over the nominal one.
class DeviceClockDrift : public testing::TestWithParam<double> {};

// A writer as the ALSA output runs it, against a device whose position moves in whole periods of
// 240 frames at its own rate, woken every 5 ms with up to 2 ms of delay, for an hour.
TEST_P(DeviceClockDrift, AnHourNeitherUnderrunsNorGrowsTheLatency) {
    const double ratio = GetParam();
    DeviceClock clock;
    InitDeviceClock(clock, Rate, TargetFill);
    const int64_t start = 1000000000;
    AnchorDeviceClock(clock, static_cast<int64_t>(TargetFill), start - SlackMicros);
    std::mt19937 random(7);
    std::uniform_int_distribution<int64_t> wakeDelay(0, 2000);

    int64_t written = static_cast<int64_t>(TargetFill);
    int64_t previous = start;
    double lowestFill = TargetFill;
    double highestFill = TargetFill;
    double latencyAfterSettling = 0;
    double latencyDrift = 0;
    for (int64_t tick = start + 5000; tick < start + 3600LL * 1000000; tick += 5000) {
        const int64_t now = tick + wakeDelay(random);
        const double playedExactly = static_cast<double>(now - start) / 1e6 * Rate * ratio;
        const int64_t played = static_cast<int64_t>(playedExactly / 240) * 240;
        ASSERT_GT(written, played) << "underrun after " << (now - start) / 1000000 << " s";
        written = std::max(written, DeviceFrameAt(clock, now - SlackMicros));
        const double fill = static_cast<double>(written - played);
        TrackDeviceFill(clock, written, fill, static_cast<double>(now - previous) / 1e6);
        previous = now;

        // When the frame written last sounds, against the program time it stands for.
        const double heard = static_cast<double>(start) + static_cast<double>(written) / (Rate * ratio) * 1e6;
        const double stamp = clock.AnchorMicros;  // the mapping is anchored at the next frame
        const double latency = heard - stamp;
        const int64_t elapsed = now - start;
        if (elapsed > 120LL * 1000000) {
            lowestFill = std::min(lowestFill, fill);
            highestFill = std::max(highestFill, fill);
            if (latencyAfterSettling == 0) latencyAfterSettling = latency;
            latencyDrift = std::max(latencyDrift, std::abs(latency - latencyAfterSettling));
        }
    }
    // The fill moves by the device's period and the wake-ups only, and the latency stays put.
    EXPECT_GT(lowestFill, TargetFill - 480);
    EXPECT_LT(highestFill, TargetFill + 480);
    EXPECT_LT(latencyDrift, 3000) << "microseconds";
    EXPECT_NEAR(clock.RateRatio, ratio, 2e-4);
}

INSTANTIATE_TEST_SUITE_P(Rates, DeviceClockDrift, testing::Values(0.998, 1.0, 1.0005, 1.002),
                         [](const testing::TestParamInfo<double>& param) {
                             return "Ratio" + std::to_string(std::lround(param.param * 10000)) + "e_4";
                         });

TEST(DeviceClock, ADeviceWithoutAClockKeepsTheNominalRate) {
    // The file plugin over the null device takes every frame at once: nothing stays queued.
    DeviceClock clock;
    InitDeviceClock(clock, Rate, TargetFill);
    AnchorDeviceClock(clock, 0, 0);
    for (int64_t now = 5000; now < 10000000; now += 5000) {
        TrackDeviceFill(clock, DeviceFrameAt(clock, now), 0, 0.005);
    }
    EXPECT_EQ(DeviceFrameAt(clock, 10000000), 480000);
    EXPECT_EQ(DeviceFrameAt(clock, 10000010), 480000);
    EXPECT_EQ(DeviceFrameAt(clock, 10000011), 480001);
}

TEST(DeviceClock, ReanchoringKeepsTheLearnedRate) {
    DeviceClock clock;
    InitDeviceClock(clock, Rate, TargetFill);
    clock.RateRatio = 1.002;
    AnchorDeviceClock(clock, 5000, 2000000);
    EXPECT_EQ(DeviceFrameAt(clock, 2000000), 5000);
    EXPECT_EQ(DeviceFrameAt(clock, 3000000), 5000 + 48096);
}

}  // namespace
