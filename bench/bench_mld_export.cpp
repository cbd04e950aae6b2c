// How long `mld export` takes, and how much memory, for the largest song mld reads (8 MiB, about
// 690,000 lines), in each format; beside it `mld import` of what the export wrote, the same song
// in that format. Both as a shell runs them: the build's own mld as a process, from its start to
// its exit, with its peak resident memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t SongBytes = 8 * 1024 * 1024;
const char* const Formats[] = {"rtttl", "play", "ansi", "midi"};

// An imported tune's lines: notes of a two-octave scale at a few lengths of one tempo, a rest now
// and then, a repeated note as the importers write it (TONE, WAIT 1, TONE), a comment every 500
// lines; as many lines as 8 MiB holds.
struct BenchSong {
    std::filesystem::path Directory;
    std::filesystem::path File;
    std::size_t Lines = 0;

    BenchSong() {
        char pattern[] = "/tmp/melodium-bench-export-XXXXXX";
        Directory = mkdtemp(pattern);
        File = Directory / "SONG.MLD";
        std::mt19937 random(20261225);
        const int scale[] = {262, 294, 330, 349, 392, 440, 494, 523, 587, 659, 698, 784, 880, 988};
        const int lengths[] = {12, 13, 25, 25, 25, 37, 50, 75};
        std::string text;
        int last = 0;
        for (;;) {
            std::vector<std::string> lines;
            if (Lines % 500 == 0) {
                lines.push_back(";part " + std::to_string(Lines / 500));
            } else if (random() % 8 == 0) {
                lines.push_back("WAIT " + std::to_string(lengths[random() % 8]));
                last = 0;
            } else {
                const int hz = scale[random() % 14];
                if (hz == last) lines.push_back("WAIT 1");
                lines.push_back("TONE " + std::to_string(hz) + " " + std::to_string(lengths[random() % 8]));
                last = hz;
            }
            std::string added;
            for (const std::string& line : lines) added += line + "\r\n";
            if (text.size() + added.size() > SongBytes) break;
            text += added;
            Lines += lines.size();
        }
        std::ofstream(File, std::ios::binary) << text;
    }
    ~BenchSong() {
        std::error_code ignored;
        std::filesystem::remove_all(Directory, ignored);
    }
    std::string Out(const char* format) const { return (Directory / (std::string("out.") + format)).string(); }
};

const BenchSong& Song() {
    static const BenchSong song;
    return song;
}

// The build's mld with the arguments, its standard output and error to /dev/null (the warnings of
// a song this long); its peak resident set in
// MiB, or a negative number when it failed.
double RunMld(const std::vector<std::string>& arguments) {
    static const std::string mld =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "mld").string();
    std::vector<char*> argv{const_cast<char*>(mld.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, mld.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

void Report(benchmark::State& state, double peakMiB) {
    state.counters["song_lines"] = static_cast<double>(Song().Lines);
    state.counters["peak_rss_mib"] = peakMiB;
}

// The argument is the format: 0 rtttl, 1 play, 2 ansi, 3 midi.
void BM_MldExportProcess(benchmark::State& state) {
    const char* format = Formats[state.range(0)];
    const std::string song = Song().File.string();
    double peak = 0;
    for (auto _ : state) {
        peak = RunMld({"export", "--to", format, "--force", song, Song().Out(format)});
        if (peak < 0) return state.SkipWithError((std::string("mld export --to ") + format + " failed").c_str());
    }
    state.SetLabel(format);
    Report(state, peak);
}

void BM_MldImportProcess(benchmark::State& state) {
    const char* format = Formats[state.range(0)];
    const std::string out = Song().Out(format);
    if (!std::filesystem::exists(out) && RunMld({"export", "--to", format, Song().File.string(), out}) < 0)
        return state.SkipWithError("the export to import failed");
    double peak = 0;
    for (auto _ : state) {
        peak = RunMld({"import", "--from", format, out});
        if (peak < 0) return state.SkipWithError((std::string("mld import --from ") + format + " failed").c_str());
    }
    state.SetLabel(format);
    Report(state, peak);
}

BENCHMARK(BM_MldExportProcess)->ArgName("format")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MldImportProcess)->ArgName("format")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
