// The random song of the schedule benchmarks, and the load of a spinning thread on every core.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "platform/host/host.h"
#include "platform/sound/device_clock.h"
#include "platform/sound/sound_output.h"

inline int64_t BenchSongSeconds() {
    const char* value = std::getenv("MELODIUM_BENCH_SONG_SECONDS");
    const int64_t seconds = value != nullptr ? std::atoll(value) : 300;
    return std::max<int64_t>(seconds, 1);
}

// TONE lines of 45 to 4050 Hz for 1 to 320 hundredths (mostly short), each followed by a WAIT of
// 1 to 30 hundredths, so every tone stands alone.
inline std::vector<SpeakerChange> RandomSong(int64_t startMicros, int64_t seconds) {
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> hz(45, 4050);
    std::geometric_distribution<int> hundredths(0.08);
    std::uniform_int_distribution<int> wait(1, 30);
    std::vector<SpeakerChange> changes;
    int64_t at = startMicros;
    while (at - startMicros < seconds * 1000000) {
        const int toneHz = hz(random);
        changes.push_back({at, static_cast<uint16_t>(TimerClockHz / toneHz), static_cast<uint16_t>(toneHz)});
        at += std::min(1 + hundredths(random), 320) * 10000;
        changes.push_back({at, 0, 0});
        at += wait(random) * 10000;
    }
    return changes;
}

// While it lives, a spinning thread on every core (none when idle).
class BusyCores {
public:
    explicit BusyCores(bool busy) {
        if (!busy) return;
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
            Spinners.emplace_back([this] {
                uint64_t spin = 0;
                while (!Done.load(std::memory_order_relaxed)) benchmark::DoNotOptimize(++spin);
            });
        }
    }
    ~BusyCores() {
        Done = true;
        for (std::thread& spinner : Spinners) spinner.join();
    }

private:
    std::atomic<bool> Done{false};
    std::vector<std::thread> Spinners;
};

// Each change made as the program's thread makes it: the first when the clock reaches its stamp,
// as a key's tone after a wait for input, the others the output's lead ahead of theirs, as a
// song's; returns how late (microseconds) the latest one was made.
inline int64_t PlayAsTheProgramDoes(SoundOutput& output, const std::vector<SpeakerChange>& changes) {
    int64_t latest = 0;
    for (const SpeakerChange& change : changes) {
        const int64_t due = change.AtMicros - (&change == &changes.front() ? 0 : output.LeadMicros());
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(due)));
        latest = std::max(latest, MonotonicMicros() - due);
        output.Change(change);
    }
    return latest;
}
