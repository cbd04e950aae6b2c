#include "platform/sound/pcspkr_output.h"

#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sound/device_clock.h"
#include "tests/sound/event_fifo.h"
#include "tests/sound/real_time_song.h"

namespace {

// A FIFO of the test's own as the speaker's device.
class SpeakerFifo : public EventFifo {
public:
    explicit SpeakerFifo(Reading reading = Reading::Events)
        : EventFifo(std::filesystem::path(testing::TempDir()) / ("melodium-spkr-" + std::to_string(getpid())),
                    reading) {}
};

std::vector<int> TonesOf(const std::vector<EventArrival>& arrivals) {
    std::vector<int> values;
    for (const EventArrival& arrival : arrivals) {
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

    const std::vector<EventArrival> arrivals = fifo.WaitFor(changes.size() + 2);
    // A speaker left sounding falls silent at the start; then the song's tones, and a silence.
    const std::vector<int> expected{0, 440, 0, 45, 0, 4050, 0, 523, 0, 1000, 50, 0, 880, 660, 0, 2093, 0, 0};
    EXPECT_EQ(TonesOf(arrivals), expected);
    ASSERT_EQ(arrivals.size(), expected.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_GE(arrivals[i + 1].AtMicros, changes[i].AtMicros) << "change " << i;
    }
}

TEST(PcSpeakerOutput, SettleReturnsWithEveryChangeMade) {
    // Nobody reads the device, so every event written stays in it, counted at one moment.
    SpeakerFifo fifo(SpeakerFifo::Reading::Off);
    std::string problem;
    auto output = OpenPcSpeakerOutput(fifo.Path.string(), problem);
    ASSERT_NE(output, nullptr) << problem;
    const int64_t now = MonotonicMicros();
    output->Change({now, 2711, 440});
    output->Change({now + 1000, 0, 0});
    output->Settle();
    // Before a stop: the start's silence, the tone and the silence are in the device already.
    EXPECT_EQ(fifo.Unread(), static_cast<int>(3 * sizeof(input_event)));
    output->Finish();
}

TEST(PcSpeakerOutput, ATimerChangeWithoutItsHzSoundsTheDivisorsTone) {
    EXPECT_EQ(ToneHzOf({0, 2711, 440}), 440);
    // The tone taken up again after a stop: the divisor's, rounded (1193182 / 1355 = 880.58).
    EXPECT_EQ(ToneHzOf({0, 2711, 0}), 440);
    EXPECT_EQ(ToneHzOf({0, 1355, 0}), 881);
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
