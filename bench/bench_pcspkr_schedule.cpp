// When each change of a song reaches the PC speaker's device, against its deadline (its stamp plus
// the output's fixed latency), for a song of MELODIUM_BENCH_SONG_SECONDS (300 by default) played in
// real time on a FIFO as the device, idle and with a spinning thread on every core. The changes are
// made as the program makes them: each when the clock reaches its stamp.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_song.h"
#include "platform/sound/device_clock.h"
#include "platform/sound/pcspkr_output.h"

namespace {

// Reads the FIFO ahead of the output's writer, so an arrival is timed as it is written.
class FifoReader {
public:
    explicit FifoReader(const std::string& path)
        : Fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
          KeepOpen(open(path.c_str(), O_WRONLY | O_CLOEXEC)),
          Thread([this] { Run(); }) {}
    ~FifoReader() {
        Done = true;
        Thread.join();
        close(Fd);
        close(KeepOpen);
    }
    // Arrival times (host clock) of the events, in order; call after the writer has finished.
    std::vector<int64_t> Arrivals() {
        Done = true;
        Thread.join();
        Thread = std::thread([] {});
        return Times;
    }

private:
    void Run() {
        sched_param priority{};
        priority.sched_priority = sched_get_priority_min(SCHED_FIFO) + 1;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
        std::size_t bytes = 0;
        while (!Done) {
            pollfd ready{Fd, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0) continue;
            char buffer[4096];
            const ssize_t got = read(Fd, buffer, sizeof buffer);
            const int64_t now = MonotonicMicros();
            if (got <= 0) continue;
            bytes += static_cast<std::size_t>(got);
            while (Times.size() < bytes / sizeof(input_event)) Times.push_back(now);
        }
    }
    int Fd;
    int KeepOpen;
    std::atomic<bool> Done{false};
    std::vector<int64_t> Times;
    std::thread Thread;
};

void PlaySongOnFifo(benchmark::State& state, bool busy) {
    for (auto _ : state) {
        const std::string path =
            (std::filesystem::temp_directory_path() / ("melodium-bench-spkr-" + std::to_string(getpid()))).string();
        std::filesystem::remove(path);
        mkfifo(path.c_str(), 0600);
        auto load = std::make_unique<BusyCores>(busy);
        auto reader = std::make_unique<FifoReader>(path);
        std::string problem;
        auto output = OpenPcSpeakerOutput(path, problem);
        if (output == nullptr) {
            state.SkipWithError(("cannot use " + path + ": " + problem).c_str());
            return;
        }
        const std::vector<SpeakerChange> changes = RandomSong(MonotonicMicros() + 100000, BenchSongSeconds());
        int64_t lateMax = 0;
        for (const SpeakerChange& change : changes) {
            std::this_thread::sleep_until(
                std::chrono::steady_clock::time_point(std::chrono::microseconds(change.AtMicros)));
            lateMax = std::max(lateMax, MonotonicMicros() - change.AtMicros);
            output->Change(change);
        }
        output->Finish();
        const std::vector<int64_t> arrivals = reader->Arrivals();
        reader.reset();
        load.reset();
        std::filesystem::remove(path);
        // The silence of the start, every change, the silence of the end.
        if (arrivals.size() != changes.size() + 2) {
            state.SkipWithError("the device did not get one event per change");
            return;
        }
        int64_t earliest = INT64_MAX;
        int64_t latest = INT64_MIN;
        int64_t beyond = 0;
        double sum = 0;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            const int64_t deviation = arrivals[i + 1] - (changes[i].AtMicros + PcSpeakerLatencyMicros);
            earliest = std::min(earliest, deviation);
            latest = std::max(latest, deviation);
            sum += static_cast<double>(deviation);
            if (std::abs(deviation) > 1000) ++beyond;
        }
        state.counters["changes"] = static_cast<double>(changes.size());
        state.counters["earliest_ms"] = static_cast<double>(earliest) / 1000;
        state.counters["mean_ms"] = sum / static_cast<double>(changes.size()) / 1000;
        state.counters["latest_ms"] = static_cast<double>(latest) / 1000;
        state.counters["changes_beyond_1_ms"] = static_cast<double>(beyond);
        state.counters["latest_change_made_ms"] = static_cast<double>(lateMax) / 1000;
    }
}

void BM_PcSpeakerScheduleIdle(benchmark::State& state) { PlaySongOnFifo(state, false); }
void BM_PcSpeakerScheduleAllCoresBusy(benchmark::State& state) { PlaySongOnFifo(state, true); }

}  // namespace

BENCHMARK(BM_PcSpeakerScheduleIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PcSpeakerScheduleAllCoresBusy)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
