// The terminal outputs on real pseudo-terminals: tones on time, only the user's own terminals,
// never blocked by one that stops reading.
#include "platform/sound/terminal_sound_output.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <span>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/device_clock.h"
#include "tests/sound/terminal_tone_decoder.h"

namespace {

// Owns both ends of a pseudo-terminal. Path stays empty when openpty fails, so tests assert on it
// before going on. The follower stays open for the object's whole life, so the leader sees no
// hang-up when an output closes its own descriptor.
struct Pty {
    int Leader = -1, Follower = -1;
    std::string Path;
    Pty() {
        char name[256] = {};
        if (openpty(&Leader, &Follower, name, nullptr, nullptr) != 0) return;
        // Raw mode switches off echo and output processing, so the leader reads exactly the bytes
        // that were written.
        termios raw{};
        tcgetattr(Follower, &raw);
        cfmakeraw(&raw);
        tcsetattr(Follower, TCSANOW, &raw);
        Path = name;
    }
    ~Pty() {
        close(Follower);
        close(Leader);
    }
};

// Reads what the terminal is sent, with the time each read came, until stopped.
class Recorder {
public:
    // The thread starts reading during construction, and Stop has to be called once before
    // destruction: destroying a std::thread that is still joinable ends the program.
    explicit Recorder(int fd) : Fd(fd), Thread([this] { Run(); }) {}
    std::vector<ArrivedBytes> Stop() {
        // What was written is read first: the recorder stops on a terminal with nothing left.
        pollfd readable{Fd, POLLIN, 0};
        while (poll(&readable, 1, 0) > 0) usleep(1000);
        // The thread may have taken the last bytes from the terminal without having stored them
        // yet. Joining waits for that, and makes it possible to read Chunks without a lock.
        Done = true;
        Thread.join();
        return Chunks;
    }

private:
    void Run() {
        char buffer[4096];
        while (!Done) {
            pollfd readable{Fd, POLLIN, 0};
            // The 20 ms timeout lets the loop look at Done again on a quiet terminal; a plain read
            // would block and Stop would never return.
            if (poll(&readable, 1, 20) <= 0) continue;
            const ssize_t got = read(Fd, buffer, sizeof buffer);
            // The clock is read after the bytes are, so a recorded time can be slightly late but
            // not early.
            if (got > 0) Chunks.push_back({MonotonicMicros(), std::string(buffer, static_cast<std::size_t>(got))});
        }
    }
    int Fd;
    std::atomic<bool> Done = false;
    std::vector<ArrivedBytes> Chunks;
    // Declared last because members are initialized in this order: Run uses Fd, Done and Chunks as
    // soon as the thread starts.
    std::thread Thread;
};

// Needs a frequency above about 18.2 Hz for the divisor to fit 16 bits. Rests don't come here:
// callers pass divisor 0 for them.
uint16_t DivisorOf(double hz) { return static_cast<uint16_t>(std::lround(TimerClockHz / hz)); }

TEST(TerminalSoundOutput, EachToneArrivesWithinTheLeadOfItsTime) {
    Pty pty;
    ASSERT_FALSE(pty.Path.empty());
    std::string problem;
    std::vector<TerminalDevice> devices = OpenUserTerminals(pty.Path, problem);
    ASSERT_EQ(devices.size(), 1u) << problem;
    Recorder recorder(pty.Leader);
    auto output = MakeTerminalSoundOutput(TerminalMusic::Decps, {}, std::move(devices));
    // A program's song: each change given the lead before its time.
    const double tones[] = {880, 988, 1046.5, 0, 1174.7, 0};
    // Starting 200 ms ahead leaves room to wait for the first change's lead.
    const int64_t start = MonotonicMicros() + 200000;
    std::vector<int64_t> times;
    for (int i = 0; i < 6; ++i) {
        const int64_t at = start + i * 150000;
        times.push_back(at);
        while (MonotonicMicros() < at - output->LeadMicros()) usleep(1000);
        output->Change({at, tones[i] == 0 ? uint16_t(0) : DivisorOf(tones[i]), 0});
    }
    output->Finish();
    EXPECT_EQ(output->Failure(), "");
    // Finish returns once the last sequence is written; the recorder takes what is left to read.
    const std::vector<ArrivedBytes> chunks = recorder.Stop();
    const DecodedStream decoded = DecodeTerminalTones(chunks);
    EXPECT_TRUE(decoded.Errors.empty());
    EXPECT_EQ(decoded.Screen, "");
    // Indexes of the changes that sound; 3 and 5 are stops. They tie each heard tone to its stamp,
    // so the fourth tone heard is compared with times[4], 600 ms after the start.
    const std::size_t sounding[] = {0, 1, 2, 4};
    const std::vector<DecodedTone> heard = HeardTones(decoded);
    ASSERT_EQ(heard.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        const DecodedTone& tone = heard[k];
        const std::size_t i = sounding[k];
        SCOPED_TRACE(tones[i]);
        // The difference is in cents, 100 to a semitone, so rounding to the nearest semitone
        // passes.
        EXPECT_LT(std::abs(1200 * std::log2(tone.Hz / tones[i])), 50.0);
        // DECPS counts durations in 1/32 s. 0.15 s is 4.8 units, so either neighbour, 4 (0.125 s)
        // or 5 (0.156 s), is within the tolerance.
        EXPECT_NEAR(tone.Seconds, 0.15, 1.0 / 32);
        EXPECT_GE(tone.ArrivedMicros, times[i]) << "never before its time";
        EXPECT_LE(tone.ArrivedMicros, times[i] + output->LeadMicros()) << "within the lead of it";
    }
}

TEST(TerminalSoundOutput, TheTonesExpectedMoveTheWholeSongThoughItsFirstToneFitsAsItIs) {
    // 1000 Hz needs no move; the rest lie two octaves below C5, and so does the song, evenly.
    const std::vector<double> song = {1000, 130.81, 246.94, 261.63, 493.88, 0};
    // Guards the list should the output call the writer from a thread of its own. The test reads
    // it without the lock only after Finish.
    std::mutex mutex;
    std::vector<ArrivedBytes> sent;
    const TerminalSequenceWriter writer = [&](std::string_view sequence) {
        std::lock_guard lock(mutex);
        sent.push_back({0, std::string(sequence)});
        return true;
    };
    auto output = MakeTerminalSoundOutput(TerminalMusic::Decps, writer, {});
    // Leaves out the closing 0, which is a stop and not a tone.
    output->ExpectTones(std::span(song).first(5));
    // Stamps gone by: every tone is sent at once.
    const int64_t start = MonotonicMicros() - 10000000;
    for (std::size_t i = 0; i < song.size(); ++i)
        output->Change({start + static_cast<int64_t>(i) * 200000, song[i] == 0 ? uint16_t(0) : DivisorOf(song[i]), 0});
    output->Finish();
    const DecodedStream decoded = DecodeTerminalTones(sent);
    EXPECT_TRUE(decoded.Errors.empty());
    const std::vector<DecodedTone> heard = HeardTones(decoded);
    ASSERT_EQ(heard.size(), 5u);
    // Starts at 1 because the first tone fits without a move. The others must rise by 2400 cents,
    // two octaves: 130.81 Hz to about 523 Hz, 493.88 Hz to about 1976 Hz.
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_NEAR(1200 * std::log2(heard[i].Hz / song[i]), 2400, 50) << song[i] << " Hz moves with the song";
}

TEST(TerminalSoundOutput, OpensOnlyTheUsersOwnTerminals) {
    Pty own, other, readOnly;
    ASSERT_FALSE(own.Path.empty());
    // Root could open any terminal: the owner and the mode bits are checked all the same.
    if (getuid() != 0 && chown(other.Path.c_str(), getuid() + 1, static_cast<gid_t>(-1)) != 0)
        GTEST_SKIP() << "a terminal of another owner needs root to make";
    // For root the condition above stops at getuid, so the owner is changed here. For anyone else
    // who got this far it repeats a change already made. A group of -1 leaves the group as it is.
    ASSERT_EQ(chown(other.Path.c_str(), getuid() + 1, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(readOnly.Path.c_str(), 0400), 0);
    struct Case {
        std::string Target;
        std::size_t Opened;
        const char* Problem;
    };
    const Case cases[] = {
        {own.Path, 1, ""},
        {other.Path, 0, "is not this user's"},
        {readOnly.Path, 0, "is not this user's"},
        {"/dev/null", 0, "is not a terminal"},
        {"@me", 1, "is not this user's"},
    };
    // Another owner's terminal comes first, so "@me" has to report it and still go on to open the
    // user's own. That is why its case expects both one device and a problem.
    const LoggedInTerminals loggedIn = [&] { return std::vector<std::string>{other.Path, own.Path}; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target);
        std::string problem;
        std::vector<TerminalDevice> devices = OpenUserTerminals(c.Target, problem, loggedIn);
        ASSERT_EQ(devices.size(), c.Opened);
        if (c.Opened == 1) {
            EXPECT_EQ(devices[0].Path, own.Path);
        }
        for (const TerminalDevice& device : devices) {
            // Without O_NONBLOCK a write to a terminal that stopped reading could hang the
            // program.
            EXPECT_NE(fcntl(device.Fd, F_GETFL) & O_NONBLOCK, 0);
            // These devices are not handed to an output, so the test closes them itself.
            close(device.Fd);
        }
        EXPECT_NE(problem.find(c.Problem), std::string::npos) << problem;
    }
    std::string problem;
    EXPECT_TRUE(OpenUserTerminals("@me", problem, [] { return std::vector<std::string>{}; }).empty());
    EXPECT_EQ(problem, "this user is logged in on no terminal");
}

TEST(TerminalSoundOutput, ATerminalThatStopsReadingIsDroppedWithAMessage) {
    Pty pty;
    ASSERT_FALSE(pty.Path.empty());
    // Stopped as by XOFF and full: a blocking write would hang here until the alarm.
    tcflow(pty.Follower, TCOOFF);
    // A separate non-blocking descriptor does the filling: once the terminal takes no more, write
    // returns -1 and the loop ends instead of hanging.
    const int filler = open(pty.Path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    const std::string junk(4096, 'x');
    while (write(filler, junk.data(), junk.size()) > 0) {
    }
    close(filler);
    std::string problem;
    std::vector<TerminalDevice> devices = OpenUserTerminals(pty.Path, problem);
    ASSERT_EQ(devices.size(), 1u) << problem;
    // SIGALRM's default action ends the process, so a blocked write fails the run after 30
    // seconds.
    alarm(30);
    auto output = MakeTerminalSoundOutput(TerminalMusic::Ansi, {}, std::move(devices));
    const int64_t now = MonotonicMicros();
    // Tones at 0, 100 and 200 ms alternate with stops at 50 and 150 ms.
    for (int i = 0; i < 5; ++i) output->Change({now + i * 50000, i % 2 == 0 ? DivisorOf(880) : uint16_t(0), 0});
    output->Finish();
    // Cancelled as soon as Finish returns, or the alarm would kill whichever test runs later.
    alarm(0);
    EXPECT_NE(output->Failure().find("stopped reading"), std::string::npos) << output->Failure();
    EXPECT_NE(output->Failure().find(pty.Path), std::string::npos);
    tcflow(pty.Follower, TCOON);
}

}  // namespace
