// The picker's listing of a directory of 30,000 song files (read, sorted by name, drawn) against a
// readdir with one stat per entry of the same directory, measured in the same run. The counter
// "readdir_stats" is a listing's time in readdir-and-stat passes.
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

#include "picker/entry_list.h"
#include "picker/entry_sort.h"
#include "picker/picker_commands.h"
#include "picker/picker_display.h"
#include "picker/picker_settings.h"
#include "platform/dos/dos_services.h"
#include "platform/hardware/power_on.h"
#include "platform/testhost/scripted_host.h"
#include "melodium/startup.h"

namespace {

constexpr int FileCount = 30000;

// A third each: short upper-case names, short lower-case names (which the directory gives after
// all upper-case ones, so the sort has work), and long names seen through aliases.
struct SongDirectory {
    std::string Path;

    SongDirectory() {
        char pattern[] = "/tmp/bench-picker-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        Path = pattern;
        for (int i = 0; i < FileCount; ++i) {
            const std::string number = std::to_string(1000000 + (i * 7919) % FileCount);
            const std::string name = i % 3 == 0   ? "Long song number " + std::to_string(i) + ".mld"
                                     : i % 3 == 1 ? "s" + number + ".mld"
                                                  : "T" + number + ".MLD";
            const int fd = open((Path + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) std::abort();
            close(fd);
        }
        const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        utimensat(AT_FDCWD, Path.c_str(), hourAgo, 0);
    }
    ~SongDirectory() { std::filesystem::remove_all(Path); }
};

SongDirectory& Directory() {
    static SongDirectory directory;
    return directory;
}

int ReaddirAndStat() {
    DIR* directory = opendir(Directory().Path.c_str());
    struct stat info {};
    int count = 0;
    while (const dirent* entry = readdir(directory)) {
        benchmark::DoNotOptimize(fstatat(dirfd(directory), entry->d_name, &info, 0));
        ++count;
    }
    closedir(directory);
    return count;
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double MedianReaddirAndStatSeconds() {
    std::vector<double> runs;
    for (int i = 0; i < 9; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ReaddirAndStat();
        runs.push_back(Seconds(start));
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// The song picker's listing: window, reading, header, sort by name, first page with the bar.
void ListSongs() {
    FreeEntries();
    Picker.Directory = "C:\\";
    Picker.Pattern = "*.MLD";
    LoadDirectory();
}

// A machine on the directory with the song picker's settings and window.
void StartSongPicker(ScriptedHost& host, uint8_t sortKey) {
    host.Config.StartDirectory = Directory().Path;  // the program's own heap of 1 MiB
    StartMachine(host);
    ResetDosServices();
    StartModules();
    UseSongPickerPreset();
    Picker = PickerStateRecord{};
    Picker.Forward = true;
    Picker.SortKey = sortKey;
    ComputeGeometry();
}

void BM_ReaddirAndStat(benchmark::State& state) {
    Directory();
    for (auto _ : state) benchmark::DoNotOptimize(ReaddirAndStat());
    state.SetItemsProcessed(state.iterations() * FileCount);
}
BENCHMARK(BM_ReaddirAndStat)->Unit(benchmark::kMillisecond);

void BM_PickerListing(benchmark::State& state) {
    ScriptedHost host;
    StartSongPicker(host, SortKeys::Name);
    ListSongs();  // the directory's DOS names are known from here on, as after the first look
    if (Picker.EntryCount != FileCount || OutOfMemory) state.SkipWithError("not every file was listed");
    double listingSeconds = 0, baselineSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ListSongs();
        listingSeconds += Seconds(start);
        state.PauseTiming();
        baselineSeconds += MedianReaddirAndStatSeconds();
        state.ResumeTiming();
    }
    FreeEntries();
    state.SetItemsProcessed(state.iterations() * FileCount);
    if (baselineSeconds > 0) state.counters["readdir_stats"] = listingSeconds / baselineSeconds;
}
BENCHMARK(BM_PickerListing)->Unit(benchmark::kMillisecond);

// The parts of a listing on their own: the sort of a listing read in directory order.
void BM_SortByName(benchmark::State& state) {
    ScriptedHost host;
    StartSongPicker(host, SortKeys::Dos);
    for (auto _ : state) {
        state.PauseTiming();
        FreeEntries();
        Picker.SortKey = SortKeys::Dos;
        Picker.Directory = "C:\\";
        Picker.Pattern = "*.MLD";
        ScanDirectory();
        Picker.SortKey = SortKeys::Name;
        state.ResumeTiming();
        SortEntries();
    }
    FreeEntries();
}
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond);

}  // namespace
