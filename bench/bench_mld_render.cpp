// How much faster than real time `mld render` turns a song into a WAV file, for a song of
// MELODIUM_BENCH_SONG_SECONDS (300 by default). Beside it, in the same run, the square renderer
// alone on the same speaker changes: the least any rendering of the song can cost.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "mld/song_render.h"
#include "platform/dos/files.h"
#include "platform/sound/square_renderer.h"
#include "platform/testhost/scripted_host.h"
#include "song/song_interpreter.h"

namespace {

int64_t SongSeconds() {
    const char* value = std::getenv("MELODIUM_BENCH_SONG_SECONDS");
    const int64_t seconds = value != nullptr ? std::atoll(value) : 300;
    return std::max<int64_t>(seconds, 1);
}

// A song file: TONE lines of 45 to 4050 Hz for 1 to 320 hundredths (mostly short), each followed by
// a WAIT of 1 to 30 hundredths, with a comment now and then. Or the dearest song of that length:
// the lowest tone throughout, whose square has the most harmonics to add.
struct BenchSong {
    std::filesystem::path Directory;
    std::filesystem::path File;
    double Seconds = 0;
    std::vector<SpeakerChange> Changes;
    int64_t EndMicros = 0;

    explicit BenchSong(bool lowestTone) {
        char pattern[] = "/tmp/melodium-bench-mld-XXXXXX";
        Directory = mkdtemp(pattern);
        File = Directory / "SONG.MLD";
        std::mt19937 random(20261222);
        std::uniform_int_distribution<int> hz(45, 4050);
        std::geometric_distribution<int> hundredths(0.08);
        std::uniform_int_distribution<int> wait(1, 30);
        std::ofstream out(File, std::ios::binary);
        int64_t length = 0;
        for (int line = 0; length < SongSeconds() * 100; ++line) {
            if (lowestTone) {
                out << "TONE 45 320\r\n";
                length += 320;
                continue;
            }
            if (line % 50 == 0) out << ";part " << line / 50 << "\r\n";
            const int tone = std::min(1 + hundredths(random), 320);
            const int pause = wait(random);
            out << "TONE " << hz(random) << " " << tone << "\r\nWAIT " << pause << "\r\n";
            length += tone + pause;
        }
        out.close();
        Seconds = static_cast<double>(length) / 100;
        // The changes the player makes of it, for the renderer alone.
        ScriptedHost host;
        host.Config.StartDirectory = Directory.string();
        host.Run([] {
            TextFile song;
            FileOpenRead(song, "SONG.MLD");
            PlaySongLines(song);
        });
        Changes = host.SpeakerChanges();
        EndMicros = host.NowMicrosValue();
    }
    ~BenchSong() {
        std::error_code ignored;
        std::filesystem::remove_all(Directory, ignored);
    }
};

// The benchmark's argument: 0 the mixed song, 1 the lowest tone throughout.
const BenchSong& Song(const benchmark::State& state) {
    static const BenchSong mixed(false);
    static const BenchSong lowest(true);
    return state.range(0) == 0 ? mixed : lowest;
}

void Report(benchmark::State& state) {
    state.counters["song_seconds"] = Song(state).Seconds;
    // Song seconds per second of rendering.
    state.counters["times_real_time"] =
        benchmark::Counter(Song(state).Seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SquareRendererAlone(benchmark::State& state) {
    for (auto _ : state) {
        const BenchSong& song = Song(state);
        const std::vector<int16_t> samples = RenderSpeakerLog(song.Changes, 0, song.EndMicros, DefaultRenderRate);
        benchmark::DoNotOptimize(samples.data());
    }
    Report(state);
}

void BM_MldRenderToWav(benchmark::State& state) {
    const BenchSong& song = Song(state);
    const std::string wav = (song.Directory / "song.wav").string();
    for (auto _ : state) {
        const MldResult<RenderedSong> rendered = RenderSongToWav(song.File.string(), wav, DefaultRenderRate);
        if (rendered.Failed) {
            state.SkipWithError(rendered.Messages.front().c_str());
            return;
        }
    }
    Report(state);
}

BENCHMARK(BM_SquareRendererAlone)->ArgName("lowest_tone")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MldRenderToWav)->ArgName("lowest_tone")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
