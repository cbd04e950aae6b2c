#include "platform/sound/pcspkr_output.h"

#include <gtest/gtest.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/device_clock.h"
#include "real_time_song.h"

namespace {

struct Arrival {
    input_event Event;
    int64_t AtMicros;
};

// A FIFO as the speaker's device, with a thread that reads every event as it arrives.
class SpeakerFifo {
public:
    SpeakerFifo() {
        Path = std::filesystem::path(testing::TempDir()) / ("melodium-spkr-" + std::to_string(getpid()));
        std::filesystem::remove(Path);
        EXPECT_EQ(mkfifo(Path.c_str(), 0600), 0);
        Reader = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // Held open, so the reader never sees an end of file between two writers.
        KeepOpen = open(Path.c_str(), O_WRONLY | O_CLOEXEC);
        Thread = std::thread([this] { Read(); });
    }
    ~SpeakerFifo() {
        Done = true;
        Thread.join();
        close(Reader);
        close(KeepOpen);
        std::filesystem::remove(Path);
    }
    std::vector<Arrival> Arrivals() {
        std::lock_guard<std::mutex> guard(Lock);
        return Got;
    }
    // Waits (generously) until count events have come.
    std::vector<Arrival> WaitFor(std::size_t count) {
        for (int i = 0; i < 5000 && Arrivals().size() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Arrivals();
    }
    int Unread() {
        int bytes = 0;
        ioctl(Reader, FIONREAD, &bytes);
        return bytes;
    }
    std::filesystem::path Path;

private:
    void Read() {
        std::string bytes;
        while (!Done) {
            pollfd ready{Reader, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0) continue;
            char buffer[4096];
            const ssize_t got = read(Reader, buffer, sizeof buffer);
            const int64_t now = MonotonicMicros();
            if (got <= 0) continue;
            bytes.append(buffer, static_cast<std::size_t>(got));
            std::lock_guard<std::mutex> guard(Lock);
            while (bytes.size() >= sizeof(input_event)) {
                Arrival arrival{};
                std::memcpy(&arrival.Event, bytes.data(), sizeof(input_event));
                arrival.AtMicros = now;
                Got.push_back(arrival);
                bytes.erase(0, sizeof(input_event));
            }
        }
    }
    int Reader = -1;
    int KeepOpen = -1;
    std::atomic<bool> Done{false};
    std::mutex Lock;
    std::vector<Arrival> Got;
    std::thread Thread;
};

std::vector<int> TonesOf(const std::vector<Arrival>& arrivals) {
    std::vector<int> values;
    for (const Arrival& arrival : arrivals) {
        EXPECT_EQ(arrival.Event.type, EV_SND);
        EXPECT_EQ(arrival.Event.code, SND_TONE);
        values.push_back(arrival.Event.value);
    }
    return values;
}

TEST(PcSpeakerOutput, EachChangeIsAToneEventAtItsDeadlineBetweenTwoSilences) {
    SpeakerFifo fifo;
    std::string problem;
    auto output = OpenPcSpeakerOutput(fifo.Path.string(), problem);
    ASSERT_NE(output, nullptr) << problem;
    const std::vector<SongStep> song = TestSong();
    const std::vector<SpeakerChange> changes = PlayInRealTime(*output, song, MonotonicMicros() + 20000);
    output->Finish();
    EXPECT_EQ(output->Failure(), "");

    const std::vector<Arrival> arrivals = fifo.WaitFor(changes.size() + 2);
    std::vector<int> expected{0};  // a speaker left sounding falls silent at the start
    for (const SpeakerChange& change : changes) expected.push_back(ToneHzOf(change));
    expected.push_back(0);
    EXPECT_EQ(TonesOf(arrivals), expected);
    ASSERT_EQ(arrivals.size(), expected.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_GE(arrivals[i + 1].AtMicros, changes[i].AtMicros + PcSpeakerLatencyMicros) << "change " << i;
    }
}

TEST(PcSpeakerOutput, SettleReturnsWithEveryChangeMade) {
    SpeakerFifo fifo;
    std::string problem;
    auto output = OpenPcSpeakerOutput(fifo.Path.string(), problem);
    ASSERT_NE(output, nullptr) << problem;
    const int64_t now = MonotonicMicros();
    output->Change({now, 2711, 440});
    output->Change({now + 1000, 0, 0});
    output->Settle();
    // Before a stop: the silence is in the device already, whatever the reader has taken of it.
    EXPECT_EQ(fifo.Arrivals().size() * sizeof(input_event) + static_cast<std::size_t>(fifo.Unread()),
              3 * sizeof(input_event));
    output->Finish();
}

TEST(PcSpeakerOutput, ATimerChangeWithoutItsHzSoundsTheDivisorsTone) {
    EXPECT_EQ(ToneHzOf({0, 2711, 440}), 440);
    EXPECT_EQ(ToneHzOf({0, 2711, 0}), 440);  // the tone taken up again after a stop
    EXPECT_EQ(ToneHzOf({0, 0, 440}), 0);
}

// A port that fails its first tone, and the silences after it as many times as asked.
class FailingPort : public SpeakerPort {
public:
    FailingPort(std::vector<int>& log, int failedSilences) : Log(log), FailedSilences(failedSilences) {}
    bool Sound(uint16_t hz, std::string& problem) override {
        const bool fails = (hz != 0 && !ToneFailed) || (hz == 0 && ToneFailed && FailedSilences > 0);
        if (hz != 0) ToneFailed = true;
        if (hz == 0 && fails) --FailedSilences;
        Log.push_back(fails ? -hz - 1 : hz);  // a failed call logs as negative
        if (fails) problem = "Input/output error";
        return !fails;
    }

private:
    std::vector<int>& Log;
    bool ToneFailed = false;
    int FailedSilences;
};

TEST(PcSpeakerOutput, AnOutputThatFailsIsLeftSilentAndSaysWhy) {
    struct Case {
        int FailedSilences;
        std::vector<int> Log;  // -hz-1: the call failed
    };
    const Case cases[] = {
        {0, {0, -441, 0, 0}},       // silent at once after the failure, and at the end
        {1, {0, -441, -1, 0}},      // the device refused the silence too: the end has it
    };
    for (const Case& c : cases) {
        std::vector<int> log;
        auto output = MakePcSpeakerOutput(std::make_unique<FailingPort>(log, c.FailedSilences), "/dev/input/event9");
        output->Change({MonotonicMicros(), 2711, 440});
        output->Settle();
        output->Change({MonotonicMicros(), 1355, 880});  // never sounds after the failure
        output->Finish();
        EXPECT_EQ(log, c.Log) << c.FailedSilences;
        EXPECT_EQ(output->Failure(), "sound: the PC speaker \"/dev/input/event9\" stopped: Input/output error");
    }
}

}  // namespace
