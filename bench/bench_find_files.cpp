// FindFirst/FindNext over a directory of 30,000 files, a third of them with names that need
// aliases, against a plain readdir of the same directory. The counter "readdirs" is the listing's
// time per pass in plain readdirs of that directory, measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/dos/directories.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_services.h"
#include "platform/hardware/power_on.h"
#include "platform/testhost/scripted_host.h"

namespace {

constexpr int FileCount = 30000;

struct BigDirectory {
    std::string Path;

    BigDirectory() {
        char pattern[] = "/tmp/bench-find-files-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        Path = pattern;
        for (int i = 0; i < FileCount; ++i) {
            const std::string name = i % 3 == 0 ? "Long song number " + std::to_string(i) + ".mld"
                                                : "F" + std::to_string(1000000 + i) + ".MLD";
            const int fd = open((Path + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) std::abort();
            close(fd);
        }
        // A directory that has not just changed, as a user's song folder would be.
        const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        utimensat(AT_FDCWD, Path.c_str(), hourAgo, 0);
    }
    ~BigDirectory() { std::filesystem::remove_all(Path); }
};

BigDirectory& Directory() {
    static BigDirectory directory;
    return directory;
}

int PlainReaddir() {
    DIR* directory = opendir(Directory().Path.c_str());
    int count = 0;
    while (const dirent* entry = readdir(directory)) {
        benchmark::DoNotOptimize(entry->d_name[0]);
        ++count;
    }
    closedir(directory);
    return count;
}

double ReaddirSeconds() {
    std::vector<double> runs;
    for (int i = 0; i < 15; ++i) {
        const auto start = std::chrono::steady_clock::now();
        PlainReaddir();
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

int ListAll() {
    SearchRec found;
    int count = 0;
    for (uint8_t result = FindFirst("*.*", AnyFileAttributes, found); result == 0;
         result = FindNext(found))
        ++count;
    return count;
}

void StartOnDirectory(ScriptedHost& host) {
    host.Config.StartDirectory = Directory().Path;
    StartMachine(host);
    ResetDosServices();
}

// Times one pass of the loop, so the pass can be set against the readdir of the same run.
class PassClock {
public:
    PassClock() : Start(std::chrono::steady_clock::now()) {}
    ~PassClock() { Total += std::chrono::steady_clock::now() - Start; }
    static std::chrono::duration<double> Total;

private:
    std::chrono::steady_clock::time_point Start;
};
std::chrono::duration<double> PassClock::Total{};

void ReportAgainstReaddir(benchmark::State& state, double readdirSeconds) {
    state.SetItemsProcessed(state.iterations() * FileCount);
    if (state.iterations() > 0)
        state.counters["readdirs"] = PassClock::Total.count() / static_cast<double>(state.iterations()) /
                                     readdirSeconds;
    PassClock::Total = {};
}

void BM_PlainReaddir(benchmark::State& state) {
    Directory();
    for (auto _ : state) benchmark::DoNotOptimize(PlainReaddir());
    state.SetItemsProcessed(state.iterations() * FileCount);
}
BENCHMARK(BM_PlainReaddir)->Unit(benchmark::kMillisecond);

// What any listing with sizes and times costs at the least: readdir and one stat per entry.
void BM_ReaddirAndStat(benchmark::State& state) {
    Directory();
    const double readdirSeconds = ReaddirSeconds();
    for (auto _ : state) {
        const PassClock pass;
        DIR* directory = opendir(Directory().Path.c_str());
        struct stat info {};
        while (const dirent* entry = readdir(directory))
            benchmark::DoNotOptimize(fstatat(dirfd(directory), entry->d_name, &info, 0));
        closedir(directory);
    }
    ReportAgainstReaddir(state, readdirSeconds);
}
BENCHMARK(BM_ReaddirAndStat)->Unit(benchmark::kMillisecond);

// The picker's case: the directory's DOS names are known from an earlier look.
void BM_FindFirstFindNext(benchmark::State& state) {
    ScriptedHost host;
    StartOnDirectory(host);
    const double readdirSeconds = ReaddirSeconds();
    if (ListAll() != FileCount) state.SkipWithError("not every file was listed");
    for (auto _ : state) {
        const PassClock pass;
        benchmark::DoNotOptimize(ListAll());
    }
    ReportAgainstReaddir(state, readdirSeconds);
}
BENCHMARK(BM_FindFirstFindNext)->Unit(benchmark::kMillisecond);

// The first look at the directory: its DOS names and aliases are made as well.
void BM_FindFirstFindNextFirstLook(benchmark::State& state) {
    ScriptedHost host;
    StartOnDirectory(host);
    const double readdirSeconds = ReaddirSeconds();
    for (auto _ : state) {
        const PassClock pass;
        ResetDosNames();
        benchmark::DoNotOptimize(ListAll());
    }
    ReportAgainstReaddir(state, readdirSeconds);
}
BENCHMARK(BM_FindFirstFindNextFirstLook)->Unit(benchmark::kMillisecond);

}  // namespace
