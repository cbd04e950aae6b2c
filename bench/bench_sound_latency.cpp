// From StartTone to sound on an ALSA device (MELODIUM_BENCH_ALSA, "default" unless set): the time
// from a tone's stamp to the moment the device says its first frame will sound (snd_pcm_delay at
// the write). "Warm" starts tones while the device is streaming; "Cold" after it went idle and
// stopped, as at the first note after a pause. Without a device the benchmark says why and skips.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/alsa_output.h"
#include "platform/sound/device_clock.h"

namespace {

std::string DeviceName() {
    const char* name = std::getenv("MELODIUM_BENCH_ALSA");
    return name != nullptr && name[0] != '\0' ? name : "default";
}

void MeasureOnsets(benchmark::State& state, std::chrono::milliseconds pauseBetweenTones) {
    for (auto _ : state) {
        std::string problem;
        auto output = OpenAlsaOutput(DeviceName(), problem);
        if (output == nullptr) {
            state.SkipWithError(("no ALSA device \"" + DeviceName() + "\": " + problem).c_str());
            return;
        }
        std::vector<double> latencies;
        for (int tone = 0; tone < 20; ++tone) {
            output->Change({MonotonicMicros(), 2711, 440});
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const int64_t latency = output->LastOnsetLatencyMicros();
            if (latency >= 0) latencies.push_back(static_cast<double>(latency) / 1000);
            output->Change({MonotonicMicros(), 0, 0});
            std::this_thread::sleep_for(pauseBetweenTones);
        }
        output->Finish();
        if (latencies.empty()) {
            state.SkipWithError("the device never reported a delay");
            return;
        }
        std::sort(latencies.begin(), latencies.end());
        double sum = 0;
        for (double latency : latencies) sum += latency;
        state.counters["min_ms"] = latencies.front();
        state.counters["mean_ms"] = sum / static_cast<double>(latencies.size());
        state.counters["max_ms"] = latencies.back();
    }
}

// Shorter than the idle stop: the device keeps streaming between tones.
void BM_SoundLatencyWarm(benchmark::State& state) { MeasureOnsets(state, std::chrono::milliseconds(200)); }
// Longer than the idle stop: every tone restarts the device.
void BM_SoundLatencyCold(benchmark::State& state) { MeasureOnsets(state, std::chrono::milliseconds(800)); }

}  // namespace

BENCHMARK(BM_SoundLatencyWarm)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoundLatencyCold)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
