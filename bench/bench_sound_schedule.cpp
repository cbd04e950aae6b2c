// How far each tone's first and last sample lies from where its stamps put it, for a song of
// MELODIUM_BENCH_SONG_SECONDS (300 by default) played in real time, with the machine idle and with a
// spinning thread on every core. The WAV output gets each change when the clock reaches its stamp;
// the ALSA output (the tests' recording device) gets the first at its stamp, as a key's tone after a
// wait for input, and the others its lead ahead, as the terminal host makes them.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_song.h"
#include "platform/sound/alsa_output.h"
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

enum class Output { Wav, Alsa };

// The ALSA output on the project's recording device (tests/alsa/record.conf), which writes every
// frame it plays to a file.
std::unique_ptr<SoundOutput> OpenOutput(Output kind, const std::string& path, std::string& problem) {
    if (kind == Output::Wav) return OpenWavOutput(path, problem);
    const std::filesystem::path config =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "alsa" / "record.conf";
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    setenv("MELODIUM_ALSA_RECORD", path.c_str(), 1);
    return OpenAlsaOutput("melodium_record", problem);
}

void PlaySong(benchmark::State& state, bool busy, Output kind) {
    for (auto _ : state) {
        auto load = std::make_unique<BusyCores>(busy);
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("melodium-bench-" + std::to_string(getpid()) + (kind == Output::Wav ? ".wav" : ".raw")))
                                     .string();
        std::string problem;
        auto output = OpenOutput(kind, path, problem);
        if (output == nullptr) {
            load.reset();
            state.SkipWithError(("cannot write " + path + ": " + problem).c_str());
            return;
        }
        const std::vector<SpeakerChange> changes = RandomSong(MonotonicMicros() + 100000, BenchSongSeconds());
        const int64_t lateMax = PlayAsTheProgramDoes(*output, changes);
        output->Finish();
        load.reset();

        const std::vector<int16_t> samples = kind == Output::Wav ? ReadWav(path) : ReadRawSamples(path);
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

void BM_SoundScheduleIdle(benchmark::State& state) { PlaySong(state, false, Output::Wav); }
void BM_SoundScheduleAllCoresBusy(benchmark::State& state) { PlaySong(state, true, Output::Wav); }
void BM_SoundScheduleAlsaIdle(benchmark::State& state) { PlaySong(state, false, Output::Alsa); }
void BM_SoundScheduleAlsaAllCoresBusy(benchmark::State& state) { PlaySong(state, true, Output::Alsa); }

}  // namespace

BENCHMARK(BM_SoundScheduleIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SoundScheduleAllCoresBusy)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SoundScheduleAlsaIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SoundScheduleAlsaAllCoresBusy)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
