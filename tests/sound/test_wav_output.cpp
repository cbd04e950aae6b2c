#include "platform/sound/wav_output.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/host.h"
#include "platform/sound/device_clock.h"
#include "platform/sound/square_renderer.h"
#include "platform/sound/sound_output.h"
#include "tests/sound/real_time_song.h"
#include "tests/sound/sample_analysis.h"

using namespace std::string_literals;

namespace {

class WavOutputTest : public testing::Test {
protected:
    void SetUp() override {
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
        if (file == nullptr) return {};
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.samplerate, 48000);
        std::vector<int16_t> samples(static_cast<std::size_t>(info.frames));
        EXPECT_EQ(sf_readf_short(file, samples.data(), info.frames), info.frames);
        sf_close(file);
        return samples;
    }

    // The RIFF chunk's size is the file's, as readers insist.
    bool HeaderIsComplete() {
        std::ifstream file(Path, std::ios::binary);
        unsigned char header[8] = {};
        file.read(reinterpret_cast<char*>(header), sizeof header);
        const uint32_t riffSize = header[4] | header[5] << 8 | header[6] << 16 | static_cast<uint32_t>(header[7]) << 24;
        return std::string(reinterpret_cast<char*>(header), 4) == "RIFF" &&
               riffSize + 8 == std::filesystem::file_size(Path);
    }

    std::filesystem::path Path;
};

TEST_F(WavOutputTest, TonesLandOnTheirStampedSamples) {
    // However early the program makes its changes (a song runs ahead of the clock by the live
    // output's lead) or late (within the writer's latency), a tone stamped t starts on sample t.
    std::string problem;
    for (const int64_t lead : {int64_t{0}, int64_t{25000}, int64_t{150000}, -WavLatencyMicros / 2}) {
        SCOPED_TRACE("changes made " + std::to_string(lead) + " us before their stamps");
        std::filesystem::remove(Path);
        const int64_t beforeOpen = MonotonicMicros();
        auto output = OpenSoundOutput(("wav:" + Path.string()).c_str(), problem);
        ASSERT_EQ(problem, "");
        const int64_t afterOpen = MonotonicMicros();
        const int64_t start = afterOpen + 30000;
        const std::vector<SpeakerChange> changes = PlayInRealTime(*output, TestSong(), start, lead);
        output->Finish();

        const std::vector<int16_t> samples = ReadBack();
        ExpectTonesWhereStamped(samples, changes, 48000);
        // Counted from the opening, not only from the first tone.
        const std::vector<Burst> bursts = FindBursts(samples);
        ASSERT_FALSE(bursts.empty());
        EXPECT_GE(bursts[0].First, SampleAtMicros(start, afterOpen, 48000) - 1);
        EXPECT_LE(bursts[0].First, SampleAtMicros(start, beforeOpen, 48000) + 1);
    }
}

TEST_F(WavOutputTest, FinishingMidToneLeavesACompleteFile) {
    // As when SIGTERM ends the program during a note: the file holds everything up to the end.
    std::string problem;
    auto output = OpenWavOutput(Path.string(), problem);
    ASSERT_NE(output, nullptr) << problem;
    const int64_t start = MonotonicMicros() + 20000;
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(start)));
    output->Change({start, 2711, 440});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    output->Finish();

    const std::vector<int16_t> samples = ReadBack();
    const std::vector<Burst> bursts = FindBursts(samples);
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0].Last, static_cast<int64_t>(samples.size()) - 1);
    // At least the 300 ms played; the clock alone says how much more.
    EXPECT_GE(bursts[0].Last - bursts[0].First + 1, 300 * 48);
}

TEST_F(WavOutputTest, ChangesMadeLateStillLandOnTheirSamples) {
    // A tone sounds; then the program's thread wakes 120 ms late and makes the next two changes at
    // once, while the writer has been writing the tone all along.
    const int64_t beforeOpen = MonotonicMicros();
    std::string problem;
    auto output = OpenWavOutput(Path.string(), problem);
    ASSERT_NE(output, nullptr) << problem;
    const int64_t afterOpen = MonotonicMicros();
    const int64_t start = afterOpen + 30000;
    output->Change({start, 2711, 440});
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(start + 320000)));
    output->Change({start + 200000, 1355, 880});
    output->Change({start + 270000, 0, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    output->Finish();

    const std::vector<int16_t> samples = ReadBack();
    const std::vector<Burst> bursts = FindBursts(samples);
    ASSERT_EQ(bursts.size(), 1u);
    // Sample 0 lies at the opening, somewhere between the two clock readings.
    EXPECT_GE(bursts[0].First, SampleAtMicros(start, afterOpen, 48000) - 1);
    EXPECT_LE(bursts[0].First, SampleAtMicros(start, beforeOpen, 48000) + 1);
    EXPECT_NEAR(static_cast<double>(bursts[0].Last - bursts[0].First + 1), 270 * 48, 2);
    EXPECT_NEAR(MeasureHz(samples, bursts[0].First + 200 * 48 + 48, bursts[0].First + 270 * 48 - 48, 48000),
                TimerClockHz / 1355.0, 2);
}

TEST_F(WavOutputTest, TheFileOpensBeforeTheFirstToneAndAfterAKill) {
    std::string problem;
    {
        auto output = OpenWavOutput(Path.string(), problem);
        ASSERT_NE(output, nullptr) << problem;
        EXPECT_TRUE(HeaderIsComplete()) << "a header for no samples yet";
        EXPECT_TRUE(ReadBack().empty());
        output->Finish();
    }
    // Killed in the middle of a tone: the file holds it up to a moment before.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto output = OpenWavOutput(Path.string(), problem);
        if (output == nullptr) _exit(2);
        output->Change({MonotonicMicros() + 10000, 2711, 440});
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(HeaderIsComplete());
    const std::vector<Burst> bursts = FindBursts(ReadBack());
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_GE(bursts[0].Last - bursts[0].First + 1, 500 * 48) << "at least what was played a second before";
}

// In a child of its own: the limit stays there.
void RecordPastTheFileSizeLimit(const std::string& path) {
    signal(SIGXFSZ, SIG_IGN);  // as the terminal host does
    const rlimit limit{10000, 10000};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string problem;
    auto output = OpenSoundOutput(("wav:" + path).c_str(), problem);
    output->Change({MonotonicMicros() + 10000, 2711, 440});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    output->Finish();
    std::fprintf(stderr, "[%s]", output->Failure().c_str());
    std::exit(problem.empty() ? 0 : 1);
}

TEST_F(WavOutputTest, ARecordingThatCannotGoOnStopsAndSaysWhy) {
    // The file-size limit (10000 bytes) cuts the recording after 4978 samples, the last write short.
    EXPECT_EXIT(RecordPastTheFileSizeLimit(Path.string()), testing::ExitedWithCode(0),
                "\\[sound: the recording to \".*\\.wav\" stopped: File too large; it holds the first 0\\.104 s\\]");
    // What was recorded up to the limit is a file that opens, every whole sample kept.
    const std::vector<int16_t> samples = ReadBack();
    EXPECT_EQ(samples.size(), 4978u);
    EXPECT_TRUE(HeaderIsComplete());
}

TEST_F(WavOutputTest, AFileThatCannotBeWrittenIsAProblemNotAFailure) {
    const std::string setting = "wav:" + (Path.parent_path() / "no-such-directory" / "x.wav").string();
    std::string problem;
    auto output = OpenSoundOutput(setting.c_str(), problem);
    ASSERT_NE(output, nullptr);
    EXPECT_NE(problem.find("no-such-directory/x.wav"), std::string::npos) << problem;
    EXPECT_NE(problem.find("no sound"), std::string::npos) << problem;
    output->Change({MonotonicMicros(), 2711, 440});
    output->Finish();
}

TEST_F(WavOutputTest, OnlyAWavFileAnEmptyOneOrNoneIsReplaced) {
    struct Case {
        const char* What;
        std::string Bytes;  // "missing": no file
        bool Replaced;
    };
    std::string wave = "RIFF\x24\0\0\0WAVEfmt "s;
    const Case cases[] = {
        {"missing", "missing", true},
        {"empty", "", true},
        {"a WAV file", wave + std::string(28, '\0'), true},
        {"a song", "TONE 440 10\r\n", false},
        {"a short file", "RIFF", false},
        {"another RIFF file", "RIFF\x24\0\0\0AVI LIST"s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::filesystem::remove(Path);
        if (c.Bytes != "missing") std::ofstream(Path, std::ios::binary) << c.Bytes;
        std::string problem;
        auto output = OpenWavOutput(Path.string(), problem);
        EXPECT_EQ(output != nullptr, c.Replaced) << problem;
        if (output) {
            output->Finish();
            EXPECT_TRUE(HeaderIsComplete());
        } else {
            EXPECT_EQ(problem, "not a WAV file, left as it was");
            std::ifstream in(Path, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.Bytes);
        }
    }
}

TEST_F(WavOutputTest, WhatIsNoFileIsRefusedAtOnceWithoutBeingOpened) {
    // A FIFO without a reader would block an open for writing for ever; a device would be written.
    ASSERT_EQ(mkfifo(Path.c_str(), 0600), 0);
    struct Case {
        std::string Path;
        std::string Problem;
    };
    const std::filesystem::path directory = Path.parent_path() / (Path.filename().string() + ".d");
    std::filesystem::create_directory(directory);
    const Case cases[] = {
        {Path.string(), "not a file but a FIFO; left as it is"},
        {"/dev/null", "not a file but a device; left as it is"},
        {directory.string(), "not a file but a directory; left as it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        std::string problem;
        EXPECT_EQ(OpenWavOutput(c.Path, problem), nullptr);
        EXPECT_EQ(problem, c.Problem);
        EXPECT_EQ(WavRecordingRefusal(c.Path), c.Problem);
    }
    std::filesystem::remove(directory);
    EXPECT_TRUE(std::filesystem::is_fifo(Path));
}

TEST_F(WavOutputTest, AFileAnotherRecordingHoldsIsRefused) {
    std::string problem;
    auto first = OpenWavOutput(Path.string(), problem);
    ASSERT_NE(first, nullptr) << problem;
    EXPECT_EQ(OpenWavOutput(Path.string(), problem), nullptr);
    EXPECT_EQ(problem, "another recording is being made into it; left as it is");
    EXPECT_EQ(WavRecordingRefusal(Path.string()), problem);
    // In another process alike, and the first recording goes on untouched.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string childProblem;
        _exit(OpenWavOutput(Path.string(), childProblem) == nullptr ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    first->Change({MonotonicMicros(), 2711, 440});
    first->Change({MonotonicMicros() + 100000, 0, 0});
    first->Finish();
    EXPECT_EQ(first->Failure(), "");
    EXPECT_EQ(FindBursts(ReadBack()).size(), 1u);
    // Once it is complete, the file takes a new recording.
    auto next = OpenWavOutput(Path.string(), problem);
    ASSERT_NE(next, nullptr) << problem;
    EXPECT_EQ(WavRecordingRefusal(Path.string()), "another recording is being made into it; left as it is");
    next->Finish();
    EXPECT_EQ(WavRecordingRefusal(Path.string()), "");
}

}  // namespace
