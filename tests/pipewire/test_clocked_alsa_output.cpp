// The ALSA output on a device with a clock: the tests' own PipeWire, whose null sink takes frames
// at the pace of its timer, recorded at its monitor by the capture tool. Where a device without a
// clock (tests/alsa/record.conf) takes every frame at once, here a frame written early sounds late:
// what the output's lead and its start on the first frame are for. Run inside the server:
// tests/pipewire/private_pipewire.py build/pipewire_sound_tests.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/alsa_output.h"
#include "platform/sound/device_clock.h"
#include "tests/sound/real_time_song.h"

extern char** environ;

namespace {

// When sound starts or stops leaving the graph, on the host clock.
struct SoundEdge {
    bool Onset;
    int64_t AtMicros;
};

// The capture tool as a child process, its lines read by a thread of its own.
class MonitorCapture {
public:
    ~MonitorCapture() {
        if (Child > 0) {
            kill(Child, SIGTERM);
            waitpid(Child, nullptr, 0);
        }
        if (Reader.joinable()) Reader.join();
    }

    // Empty when the capture streams, else why not.
    std::string Start(const std::string& tool, const std::string& sink) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return "no pipe";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        std::string latency = "128/48000";
        char* argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>(sink.c_str()), latency.data(), nullptr};
        const int error = posix_spawn(&Child, tool.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        if (error != 0) {
            close(pipeEnds[0]);
            Child = 0;
            return "cannot start " + tool;
        }
        Reader = std::thread([this, fd = pipeEnds[0]] { Read(fd); });
        std::unique_lock<std::mutex> guard(Lock);
        if (!Arrived.wait_for(guard, std::chrono::seconds(20), [this] { return Started; }))
            return "the capture on the sink's monitor never streamed";
        return {};
    }

    // The edges from afterMicros on, once count onsets and as many offsets have come (or 10 s).
    std::vector<SoundEdge> EdgesAfter(int64_t afterMicros, std::size_t count) {
        std::unique_lock<std::mutex> guard(Lock);
        std::vector<SoundEdge> found;
        auto enough = [&] {
            found.clear();
            for (const SoundEdge& edge : Edges)
                if (edge.AtMicros >= afterMicros) found.push_back(edge);
            return found.size() >= 2 * count;
        };
        Arrived.wait_for(guard, std::chrono::seconds(10), enough);
        return found;
    }

private:
    void Read(int fd) {
        FILE* lines = fdopen(fd, "r");
        char line[128];
        while (std::fgets(line, sizeof line, lines) != nullptr) {
            const std::string text = line;
            std::lock_guard<std::mutex> guard(Lock);
            if (text.starts_with("START")) Started = true;
            if (text.starts_with("ONSET ")) Edges.push_back({true, std::atoll(line + 6)});
            if (text.starts_with("OFFSET ")) Edges.push_back({false, std::atoll(line + 7)});
            Arrived.notify_all();
        }
        std::fclose(lines);
    }

    pid_t Child = 0;
    std::thread Reader;
    std::mutex Lock;
    std::condition_variable Arrived;
    bool Started = false;
    std::vector<SoundEdge> Edges;
};

// Notes when each change reaches the output, for a run whose own thread fell behind.
class TimedOutput : public SoundOutput {
public:
    explicit TimedOutput(SoundOutput& output) : Output(output) {}
    void Change(const SpeakerChange& change) override {
        Output.Change(change);
        MadeAt.push_back(MonotonicMicros());
    }
    int64_t LeadMicros() const override { return Output.LeadMicros(); }
    void Finish() override {}

    SoundOutput& Output;
    std::vector<int64_t> MadeAt;
};

struct LatencyCase {
    const char* Name;
    SoundLatency Latency;
};
void PrintTo(const LatencyCase& latency, std::ostream* out) { *out << latency.Name; }

class ClockedAlsaOutputTest : public testing::TestWithParam<LatencyCase> {
protected:
    void SetUp() override {
        if (const char* reason = std::getenv("MELODIUM_PIPEWIRE_UNAVAILABLE"))
            GTEST_SKIP() << "no PipeWire of the tests' own: " << reason;
        const char* sink = std::getenv("MELODIUM_PIPEWIRE_SINK");
        if (sink == nullptr) GTEST_SKIP() << "not run inside tests/pipewire/private_pipewire.py";
        const std::string tool = MELODIUM_MONITOR_CAPTURE;
        if (tool.empty()) GTEST_SKIP() << "the monitor capture is not built (libpipewire-0.3-dev missing)";
        ASSERT_EQ(Capture.Start(tool, sink), "");
        std::string problem;
        Output = OpenAlsaOutput("default", problem, GetParam().Latency);
        ASSERT_NE(Output, nullptr) << problem;
    }
    void TearDown() override {
        if (Output) Output->Finish();
    }

    MonitorCapture Capture;
    std::unique_ptr<AlsaOutput> Output;
};

// A tone after silence that comes at its stamp, as after a wait for input, sounds at once: the
// stopped device starts with the frame that holds it. The server's own share is a cycle or two of
// 128 frames (2.7 ms each); a tone put where the stream's fill would put it comes 15 ms later, and
// 150 ms later for songs. The same holds for the end of a silence made late, as at a signal.
constexpr int64_t AtOnceMicros = 12000;
// Between two edges of a song, as between their stamps: a change made too late for its frames moves
// what follows by about 8 ms, and by 140 ms for songs.
constexpr int64_t RhythmMicros = 1500;
// A change made this much later than the lead asks for is the test's own thread held up, beyond
// what the lead leaves for it.
constexpr int64_t HeldUpMicros = 10000;
// On a busy machine the server's graph now and then misses a cycle, which moves what follows by a
// cycle or more, and the test's thread may be held up; a fault spoils every play. Each test plays
// up to this many times and passes with the first play that comes out right.
constexpr int Plays = 10;

TEST_P(ClockedAlsaOutputTest, AToneAfterSilenceSoundsAtOnce) {
    const std::vector<SongStep> tone = {{880, 100000}};
    int64_t earliest = std::numeric_limits<int64_t>::max();
    for (int play = 0; play < Plays && earliest > AtOnceMicros; ++play) {
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the device stops after half a second
        const int64_t stamp = PlayInRealTime(*Output, tone, MonotonicMicros(), Output->LeadMicros()).front().AtMicros;
        const std::vector<SoundEdge> edges = Capture.EdgesAfter(stamp, 1);
        ASSERT_FALSE(edges.empty()) << "the tone never sounded";
        EXPECT_GE(edges.front().AtMicros, stamp) << "the tone sounded before its stamp";
        earliest = std::min(earliest, edges.front().AtMicros - stamp);
    }
    EXPECT_LE(earliest, AtOnceMicros) << "the earliest of " << Plays << " tones, from its stamp";
}

TEST_P(ClockedAlsaOutputTest, ASongsChangesMadeTheLeadAheadKeepTheirStamps) {
    // The first change at its stamp, every later one the output's lead ahead, as the host makes
    // them; the rests are long enough for the capture to tell the tones apart.
    const std::vector<SongStep> song = {{440, 100000}, {0, 60000}, {660, 80000}, {0, 60000}, {880, 120000},
                                        {0, 60000},  {523, 200000}, {0, 60000}, {1046, 50000}, {0, 60000},
                                        {784, 100000}};
    int64_t closest = std::numeric_limits<int64_t>::max();  // of the plays: its edge furthest off
    for (int play = 0; play < Plays && closest > RhythmMicros; ++play) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        TimedOutput timed(*Output);
        const std::vector<SpeakerChange> changes = PlayInRealTime(timed, song, MonotonicMicros(), Output->LeadMicros());
        const std::vector<SoundEdge> edges = Capture.EdgesAfter(changes.front().AtMicros, changes.size() / 2);
        bool heldUp = false;
        for (std::size_t i = 1; i < changes.size(); ++i) {
            const int64_t due = std::max(changes[i].AtMicros - Output->LeadMicros(), timed.MadeAt.front());
            heldUp = heldUp || timed.MadeAt[i] > due + HeldUpMicros;
        }
        if (heldUp || edges.size() != changes.size()) continue;
        int64_t furthest = 0;
        for (std::size_t i = 1; i < edges.size(); ++i) {
            const int64_t played = edges[i].AtMicros - edges[i - 1].AtMicros;
            const int64_t stamped = changes[i].AtMicros - changes[i - 1].AtMicros;
            furthest = std::max<int64_t>(furthest, std::llabs(played - stamped));
        }
        closest = std::min(closest, furthest);
    }
    EXPECT_LE(closest, RhythmMicros) << "no play of " << Plays << " sounded a tone per tone at the stamps' distances";
}

TEST_P(ClockedAlsaOutputTest, TheSoundEndsAtALateSilenceOrACutWhenTheOutputFinishes) {
    // As at a signal: the frames ahead of the clock already hold the tone, and the output is
    // finished right after the end; what was written beyond it never sounds. The end is a silence
    // made late, or a cut that comes before the song's next change, made ahead of its stamp.
    struct Case {
        const char* What;
        int64_t SilenceAfterEndMicros;
        bool Cut;
    };
    const Case cases[] = {{"a silence made late", 0, false}, {"a cut before a change made ahead", 150000, true}};
    for (const Case& ending : cases) {
        SCOPED_TRACE(ending.What);
        int64_t earliest = std::numeric_limits<int64_t>::max();
        for (int play = 0; play < Plays && earliest > AtOnceMicros; ++play) {
            std::string problem;
            if (play > 0 || &ending != cases) Output = OpenAlsaOutput("default", problem, GetParam().Latency);
            ASSERT_NE(Output, nullptr) << problem;
            std::this_thread::sleep_for(std::chrono::seconds(1));
            Output->Change({MonotonicMicros(), 2711, 440});
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const int64_t end = MonotonicMicros();
            Output->Change({end + ending.SilenceAfterEndMicros, 0, 0});
            if (ending.Cut) Output->CutAt(end);
            Output->Finish();
            const std::vector<SoundEdge> edges = Capture.EdgesAfter(end - 300000, 1);
            if (edges.size() == 2) earliest = std::min(earliest, edges[1].AtMicros - end);
        }
        EXPECT_LE(earliest, AtOnceMicros) << "the earliest end of " << Plays << " tones, from the end";
    }
}

INSTANTIATE_TEST_SUITE_P(Latencies, ClockedAlsaOutputTest,
                         testing::Values(LatencyCase{"Keys", SoundLatency::Keys}, LatencyCase{"Songs", SoundLatency::Songs}),
                         [](const testing::TestParamInfo<LatencyCase>& param) { return std::string(param.param.Name); });

}  // namespace
