// How far each tone's first and last sample in the WAV output lies from where its stamps put it,
// for a song of MELODIUM_BENCH_SONG_SECONDS (300 by default) played in real time, with the machine
// idle and with a spinning thread on every core. The changes are made as the program makes them:
// each when the clock reaches its stamp.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_song.h"
#include "platform/sound/device_clock.h"
#include "platform/sound/wav_output.h"
#include "platform/hardware/speaker.h"
#include "tests/sound/sample_analysis.h"

namespace {

std::vector<int16_t> ReadWav(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<int16_t> samples(static_cast<std::size_t>(info.frames));
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

void PlaySongThroughWav(benchmark::State& state, bool busy) {
    for (auto _ : state) {
        auto load = std::make_unique<BusyCores>(busy);
        const std::string path =
            (std::filesystem::temp_directory_path() / ("melodium-bench-" + std::to_string(getpid()) + ".wav")).string();
        std::string problem;
        auto output = OpenWavOutput(path, problem);
        if (output == nullptr) {
            load.reset();
            state.SkipWithError(("cannot write " + path + ": " + problem).c_str());
            return;
        }
        const std::vector<SpeakerChange> changes = RandomSong(MonotonicMicros() + 100000, BenchSongSeconds());
        const int64_t lateMax = PlayAsTheProgramDoes(*output, changes);
        output->Finish();
        load.reset();

        const std::vector<int16_t> samples = ReadWav(path);
        std::filesystem::remove(path);
        const std::vector<ToneDeviation> tones = ToneDeviations(samples, changes, WavSampleRate);
        if (tones.empty()) {
            state.SkipWithError("the file does not hold one burst per tone");
            return;
        }
        int64_t worstFirst = 0;
        int64_t worstLast = 0;
        int64_t beyondOne = 0;
        for (const ToneDeviation& tone : tones) {
            worstFirst = std::max(worstFirst, std::abs(tone.First));
            worstLast = std::max(worstLast, std::abs(tone.Last));
            if (std::abs(tone.First) > 1 || std::abs(tone.Last) > 1) ++beyondOne;
        }
        state.counters["tones"] = static_cast<double>(tones.size());
        state.counters["worst_first_samples"] = static_cast<double>(worstFirst);
        state.counters["worst_last_samples"] = static_cast<double>(worstLast);
        state.counters["tones_beyond_1_sample"] = static_cast<double>(beyondOne);
        state.counters["latest_change_ms"] = static_cast<double>(lateMax) / 1000;
    }
}

void BM_SoundScheduleIdle(benchmark::State& state) { PlaySongThroughWav(state, false); }
void BM_SoundScheduleAllCoresBusy(benchmark::State& state) { PlaySongThroughWav(state, true); }

}  // namespace

BENCHMARK(BM_SoundScheduleIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SoundScheduleAllCoresBusy)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
