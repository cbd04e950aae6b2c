#include "platform/sound/alsa_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sound/device_clock.h"
#include "platform/sound/sound_output.h"
#include "tests/sound/real_time_song.h"
#include "tests/sound/sample_analysis.h"

namespace {

// The writer takes a change up to 7 ms late; the test's thread may wake later than that on a busy
// machine, so it makes each change this much ahead of its stamp.
constexpr int64_t LeadMicros = 50000;

// The project's own ALSA configuration: a device that records what it plays.
class AlsaOutputTest : public testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path config =
            std::filesystem::path(__FILE__).parent_path().parent_path() / "alsa" / "record.conf";
        Record = std::filesystem::path(testing::TempDir()) /
                 ("melodium-" + std::to_string(getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw");
        std::filesystem::remove(Record);
        setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
        setenv("MELODIUM_ALSA_RECORD", Record.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove(Record); }

    std::vector<int16_t> Recorded() { return ReadRawSamples(Record.string()); }

    std::filesystem::path Record;
};

TEST_F(AlsaOutputTest, TonesLandOnTheirStampedFrames) {
    std::string problem;
    auto output = OpenSoundOutput("alsa:melodium_record", problem);
    ASSERT_EQ(problem, "");
    const std::vector<SongStep> song = TestSong();
    const std::vector<SpeakerChange> changes = PlayInRealTime(*output, song, MonotonicMicros() + 30000, LeadMicros);
    output->Finish();
    ExpectTonesWhereStamped(Recorded(), changes, 48000);
}

TEST_F(AlsaOutputTest, ATonePlaysWholeAfterTheDeviceWentIdle) {
    std::string problem;
    auto output = OpenAlsaOutput("melodium_record", problem);
    ASSERT_NE(output, nullptr) << problem;
    const std::vector<SongStep> song = {{440, 100000}, {0, 800000}, {880, 100000}, {0, 20000}};
    PlayInRealTime(*output, song, MonotonicMicros() + 30000, LeadMicros);
    output->Finish();

    const std::vector<int16_t> samples = Recorded();
    const std::vector<Burst> bursts = FindBursts(samples);
    ASSERT_EQ(bursts.size(), 2u);
    for (const Burst& burst : bursts) EXPECT_LE(std::llabs(burst.Last - burst.First + 1 - 4800), 1);
    EXPECT_NEAR(MeasureHz(samples, bursts[1].First, bursts[1].Last, 48000), 880.1, 1);
}

TEST_F(AlsaOutputTest, ASongKeepsItsRhythmAfterAKeyStartedTone) {
    // The song's first change is made at its stamp, as after a wait for input: with the device
    // idle, and with it still streaming the silence after a tone (the change then comes after
    // frames for its time were written). What follows, made ahead, keeps the first tone's rhythm.
    for (const bool streaming : {false, true}) {
        SCOPED_TRACE(streaming ? "device streaming" : "device idle");
        std::filesystem::remove(Record);
        std::string problem;
        auto output = OpenAlsaOutput("melodium_record", problem);
        ASSERT_NE(output, nullptr) << problem;
        int64_t warmUpSamples = 0;
        if (streaming) {
            const std::vector<SongStep> warmUp = {{440, 50000}, {0, 100000}};
            PlayInRealTime(*output, warmUp, MonotonicMicros(), LeadMicros);
        }
        const std::vector<SongStep> song = TestSong();
        const std::vector<SpeakerChange> changes = PlayInRealTime(*output, song, MonotonicMicros(), LeadMicros);
        output->Finish();
        std::vector<int16_t> samples = Recorded();
        if (streaming) {
            const std::vector<Burst> bursts = FindBursts(samples);
            ASSERT_FALSE(bursts.empty());
            warmUpSamples = bursts.front().Last + 1;
        }
        ExpectTonesWhereStamped(std::span<const int16_t>(samples).subspan(warmUpSamples), changes, 48000);
    }
}

TEST_F(AlsaOutputTest, NoUsableDeviceMeansSilenceAndAReasonButNoNoise) {
    testing::internal::CaptureStderr();
    for (const char* setting : {static_cast<const char*>(nullptr), "", "alsa", "alsa:no_such_device"}) {
        std::string problem;
        auto output = OpenSoundOutput(setting, problem);
        ASSERT_NE(output, nullptr);
        const std::string device = setting != nullptr && std::string(setting) == "alsa:no_such_device"
                                       ? "\"no_such_device\""
                                       : "\"default\"";
        EXPECT_NE(problem.find("ALSA device " + device), std::string::npos) << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
        output->Change({MonotonicMicros(), 2711, 440});
        output->Finish();
    }
    // The library's own complaints would land on the program's screen.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
