// How much faster than real time `mld render` turns a song into a WAV file, for a song of
// MELODIUM_BENCH_SONG_SECONDS (300 by default) and a short song of 750 lines: the whole process, and
// in the process. Beside it, in the same run, the square renderer alone on the same speaker changes:
// the least any rendering of the song can cost; and the alias floors of the samples.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "mld/commands/song_render.h"
#include "platform/dos/files.h"
#include "platform/host/host.h"
#include "platform/sound/square_renderer.h"
#include "platform/testhost/scripted_host.h"
#include "song/song_interpreter.h"
#include "tests/sound/sample_analysis.h"

namespace {

int64_t SongSeconds() {
    const char* value = std::getenv("MELODIUM_BENCH_SONG_SECONDS");
    const int64_t seconds = value != nullptr ? std::atoll(value) : 300;
    return std::max<int64_t>(seconds, 1);
}

enum class SongKind {
    // TONE lines of 45 to 4050 Hz for 1 to 320 hundredths (mostly short), each followed by a WAIT of
    // 1 to 30 hundredths, with a comment now and then.
    Mixed,
    // The song of that length that was dearest when a tone cost per harmonic: its lowest tone
    // throughout.
    LowestTone,
    // Its highest tone throughout: the most edges.
    HighestTone,
    // 750 TONE lines of 45 to 4050 Hz for 1 to 10 hundredths: a song short enough that the process's
    // own start counts.
    ShortNotes,
};

struct BenchSong {
    std::filesystem::path Directory;
    std::filesystem::path File;
    double Seconds = 0;
    std::vector<SpeakerChange> Changes;
    int64_t EndMicros = 0;

    explicit BenchSong(SongKind kind) {
        char pattern[] = "/tmp/melodium-bench-mld-XXXXXX";
        Directory = mkdtemp(pattern);
        File = Directory / "SONG.MLD";
        std::mt19937 random(20261222);
        std::uniform_int_distribution<int> hz(45, 4050);
        std::geometric_distribution<int> hundredths(0.08);
        std::uniform_int_distribution<int> wait(1, 30);
        std::ofstream out(File, std::ios::binary);
        int64_t length = 0;
        std::uniform_int_distribution<int> shortNote(1, 10);
        for (int line = 0; kind == SongKind::ShortNotes && line < 750; ++line) {
            const int tone = shortNote(random);
            out << "TONE " << hz(random) << " " << tone << "\r\n";
            length += tone;
        }
        for (int line = 0; kind != SongKind::ShortNotes && length < SongSeconds() * 100; ++line) {
            if (kind != SongKind::Mixed) {
                out << (kind == SongKind::LowestTone ? "TONE 45 320\r\n" : "TONE 4050 320\r\n");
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

// The benchmark's argument: 0 the mixed song, 1 the lowest tone throughout, 2 the highest, 3 the
// short notes.
const BenchSong& Song(const benchmark::State& state) {
    static const BenchSong mixed(SongKind::Mixed);
    static const BenchSong lowest(SongKind::LowestTone);
    static const BenchSong highest(SongKind::HighestTone);
    static const BenchSong shortNotes(SongKind::ShortNotes);
    const BenchSong* songs[] = {&mixed, &lowest, &highest, &shortNotes};
    return *songs[state.range(0)];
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
        const MldResult<RenderedSong> rendered =
            RenderSongToFile(song.File.string(), wav, AudioFormatOfPath(wav), DefaultRenderRate);
        if (rendered.Failed) {
            state.SkipWithError(rendered.Messages.front().c_str());
            return;
        }
    }
    Report(state);
}

// `mld render` as a shell runs it: the build's own mld, beside the benchmark's directory.
void BM_MldRenderProcess(benchmark::State& state) {
    const BenchSong& song = Song(state);
    const std::string mld = (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "mld").string();
    const std::string wav = (song.Directory / "song.wav").string();
    const std::string songPath = song.File.string();
    for (auto _ : state) {
        const char* arguments[] = {mld.c_str(), "render", songPath.c_str(), wav.c_str(), nullptr};
        pid_t child = 0;
        int status = 0;
        if (posix_spawn(&child, mld.c_str(), nullptr, nullptr, const_cast<char**>(arguments), environ) != 0 ||
            waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError(("mld render failed: " + mld).c_str());
            return;
        }
    }
    Report(state);
}

// A steady tone of 45 or 3034 Hz (the argument) at 48000 Hz, in dB against the whole signal.
void BM_AliasFloor(benchmark::State& state) {
    const auto divisor = static_cast<uint16_t>(TimerClockHz / state.range(0));
    const std::vector<SpeakerChange> changes = {SpeakerChange{0, divisor, static_cast<uint16_t>(state.range(0))}};
    std::vector<int16_t> samples;
    for (auto _ : state) samples = RenderSpeakerLog(changes, 0, 12'000'000, DefaultRenderRate);
    const double hz = static_cast<double>(TimerClockHz) / divisor;
    const AliasFloor floor = MeasureAliasFloor(std::span(samples).subspan(samples.size() / 2), hz, DefaultRenderRate,
                                               HarmonicLimitHz(DefaultRenderRate));
    state.counters["above_limit_db"] = floor.AboveLimitDb;
    state.counters["off_harmonics_db"] = floor.OffHarmonicsDb;
}

BENCHMARK(BM_SquareRendererAlone)->ArgName("song")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MldRenderToWav)->ArgName("song")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MldRenderProcess)->ArgName("song")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_AliasFloor)->ArgName("hz")->Arg(45)->Arg(3034)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
