/*
 * Plays tones and rests through a sound output against the host's steady clock, then holds
 * recorded samples against the stamps. The changes returned by the player are the checker's input.
 * They must end in silence, because a tone's end is read from the change after it.
 */
#include "tests/sound/real_time_song.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/host/host.h"
#include "tests/sound/sample_analysis.h"

std::vector<SongStep> TestSong() {
    return {{440, 100000}, {0, 50000},  {45, 300000},  {0, 20000},  {4050, 10000}, {0, 10000},
            {523, 10000},  {0, 10000},  {1000, 5000},  {50, 5000},  {0, 30000},    {880, 100000},
            {660, 100000}, {0, 20000},  {2093, 10000}, {0, 30000}};
}

std::vector<SpeakerChange> PlayInRealTime(SoundOutput& output, std::span<const SongStep> steps,
                                          int64_t startMicros, int64_t leadMicros) {
    std::vector<SpeakerChange> changes;
    int64_t at = startMicros;
    uint16_t sounding = 0;
    auto change = [&](uint16_t divisor, int hz) {
        // A wake time already past returns at once, so a first change stamped now is made
        // immediately, whatever the lead.
        std::this_thread::sleep_until(
            std::chrono::steady_clock::time_point(std::chrono::microseconds(at - leadMicros)));
        const SpeakerChange made{at, divisor, static_cast<uint16_t>(hz)};
        output.Change(made);
        changes.push_back(made);
        sounding = divisor;
    };
    for (const SongStep& step : steps) {
        const uint16_t divisor = step.Hz == 0 ? 0 : static_cast<uint16_t>(TimerClockHz / step.Hz);
        // A step with the divisor already sounding makes no change and only lengthens the tone, so
        // there can be fewer changes than steps.
        if (divisor != sounding) change(divisor, step.Hz);
        at += step.Micros;
    }
    if (sounding != 0) change(0, 0);
    // The last change is made ahead of its stamp, so wait out the lead and any closing rest.
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(at)));
    return changes;
}

void ExpectTonesWhereStamped(std::span<const int16_t> samples, std::span<const SpeakerChange> changes,
                             int sampleRate) {
    const std::vector<ToneDeviation> tones = ToneDeviations(samples, changes, sampleRate);
    ASSERT_FALSE(tones.empty()) << "the samples do not hold one burst per tone";
    for (std::size_t i = 0; i < tones.size(); ++i) {
        EXPECT_LE(std::llabs(tones[i].First), 1) << "start of tone " << i;
        EXPECT_LE(std::llabs(tones[i].Last), 1) << "end of tone " << i;
    }
    // Counting from the first burst cancels any constant delay before the sound.
    const int64_t firstSample = FindBursts(samples).front().First;
    auto ideal = [&](int64_t micros) {
        return firstSample + SampleAtMicros(micros, tones.front().StartMicros, sampleRate);
    };
    for (std::size_t i = 0; i + 1 < changes.size(); ++i) {
        if (changes[i].Divisor == 0) continue;
        const double hz = static_cast<double>(TimerClockHz) / changes[i].Divisor;
        const int64_t first = ideal(changes[i].AtMicros);
        const int64_t last = ideal(changes[i + 1].AtMicros) - 1;
        // Under two periods: 50 Hz for 5 ms is a quarter period and is skipped, 1000 Hz gives
        // about five.
        if (hz * static_cast<double>(last - first) / sampleRate < 2) continue;  // too short to count
        EXPECT_NEAR(MeasureHz(samples, first, last, sampleRate), hz, hz * 2e-3) << "change " << i;
    }
}
