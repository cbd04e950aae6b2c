// When each change of a song reaches the PC speaker's device, against its stamp, for a song of
// MELODIUM_BENCH_SONG_SECONDS (300 by default) played in real time on a FIFO as the device, idle and
// with a spinning thread on every core. The changes are made as the program makes them: the first
// at its stamp, the others the output's lead ahead.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_song.h"
#include "platform/sound/device_clock.h"
#include "platform/sound/pcspkr_output.h"
#include "tests/sound/event_fifo.h"

namespace {

void PlaySongOnFifo(benchmark::State& state, bool busy) {
    for (auto _ : state) {
        auto load = std::make_unique<BusyCores>(busy);
        EventFifo fifo(std::filesystem::temp_directory_path() / ("melodium-bench-spkr-" + std::to_string(getpid())));
        std::string problem;
        auto output = OpenPcSpeakerOutput(fifo.Path.string(), problem);
        if (output == nullptr) {
            state.SkipWithError(("cannot use " + fifo.Path.string() + ": " + problem).c_str());
            return;
        }
        const std::vector<SpeakerChange> changes = RandomSong(MonotonicMicros() + 100000, BenchSongSeconds());
        const int64_t lateMax = PlayAsTheProgramDoes(*output, changes);
        output->Finish();
        load.reset();
        // The silence of the start, every change, the silence of the end.
        const std::vector<EventArrival> arrivals = fifo.WaitFor(changes.size() + 2);
        if (arrivals.size() != changes.size() + 2) {
            state.SkipWithError("the device did not get one event per change");
            return;
        }
        int64_t earliest = INT64_MAX;
        int64_t latest = INT64_MIN;
        int64_t beyond = 0;
        double sum = 0;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            const int64_t deviation = arrivals[i + 1].AtMicros - changes[i].AtMicros;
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
