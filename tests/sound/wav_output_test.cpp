/*
 * Plays sound into a WAV file against the real clock and reads the file back with libsndfile, so
 * that what is on disk can be held against the stamps that were sent. Changes carry monotonic
 * microseconds, and a file is read only after Finish has been called on its output. The fixture
 * gives the tests a path of their own and clears it before and after.
 */
#include "platform/sound/wav_output.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/device_clock.h"
#include "platform/sound/sound_output.h"
#include "real_time_song.h"
#include "sample_analysis.h"

namespace {

class WavOutputTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep runs side by side from sharing a file.
        Path = std::filesystem::path(testing::TempDir()) /
               ("melodium-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav");
        std::filesystem::remove(Path);
    }
    void TearDown() override { std::filesystem::remove(Path); }

    // The whole file, after checking that it is what MELODIUM_SOUND=wav promises.
    std::vector<int16_t> ReadBack() {
        SF_INFO info{};
        SNDFILE* file = sf_open(Path.c_str(), SFM_READ, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        // The expectation above does not end the function, so a null handle has to turn back here.
        if (file == nullptr) return {};
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.samplerate, 48000);
        std::vector<int16_t> samples(static_cast<std::size_t>(info.frames));
        EXPECT_EQ(sf_readf_short(file, samples.data(), info.frames), info.frames);
        sf_close(file);
        return samples;
    }

    std::filesystem::path Path;
};

TEST_F(WavOutputTest, TonesLandOnTheirStampedSamples) {
    std::string problem;
    auto output = OpenSoundOutput(("wav:" + Path.string()).c_str(), problem);
    ASSERT_EQ(problem, "");
    const std::vector<SongStep> song = TestSong();
    const std::vector<SpeakerChange> changes = PlayInRealTime(*output, song, MonotonicMicros() + 30000);
    output->Finish();

    const std::vector<int16_t> samples = ReadBack();
    ExpectTonesWhereStamped(samples, changes, 48000);
}

TEST_F(WavOutputTest, FinishingMidToneLeavesACompleteFile) {
    // As when SIGTERM ends the program during a note: the file holds everything up to the end.
    std::string problem;
    auto output = OpenWavOutput(Path.string(), problem);
    ASSERT_NE(output, nullptr) << problem;
    const int64_t start = MonotonicMicros() + 20000;
    // The stamp is taken as a steady_clock time, so MonotonicMicros must count from the same
    // epoch.
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(start)));
    output->Change({start, 2711, 440});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    output->Finish();

    const std::vector<int16_t> samples = ReadBack();
    const std::vector<Burst> bursts = FindBursts(samples);
    ASSERT_EQ(bursts.size(), 1u);
    // The tone reaches the last sample: nothing silent follows it in the file.
    EXPECT_EQ(bursts[0].Last, static_cast<int64_t>(samples.size()) - 1);
    // At least the 300 ms played; the clock alone says how much more.
    EXPECT_GE(bursts[0].Last - bursts[0].First + 1, 300 * 48);
}

TEST_F(WavOutputTest, AFileThatCannotBeWrittenIsAProblemNotAFailure) {
    const std::string setting = "wav:" + (Path.parent_path() / "no-such-directory" / "x.wav").string();
    std::string problem;
    auto output = OpenSoundOutput(setting.c_str(), problem);
    // A failed opening still gives an output, and the calls below must work on it without a file.
    ASSERT_NE(output, nullptr);
    EXPECT_NE(problem.find("no-such-directory/x.wav"), std::string::npos) << problem;
    EXPECT_NE(problem.find("no sound"), std::string::npos) << problem;
    output->Change({MonotonicMicros(), 2711, 440});
    output->Finish();
}

}  // namespace
