/*
 * Checks how a setting string becomes a sound output. Accepted forms go through ParseSoundSetting
 * by itself, so the ALSA, file and terminal cases need no such device present. OpenSoundOutput is
 * called for "none" and for rejected values, and in both cases the caller must get an output that
 * still takes changes and can be finished.
 */
#include "platform/sound/sound_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/sound/device_clock.h"

namespace {

// Asserts nothing itself: a tone, a stop (divisor 0) and Finish must simply return. Divisor 2711
// gives about 440 Hz from the 1.19 MHz timer clock.
void ExpectUsable(SoundOutput& output) {
    output.Change({MonotonicMicros(), 2711, 440});
    output.Change({MonotonicMicros(), 0, 0});
    output.Finish();
}

TEST(SoundSettings, NoneIsSilentWithoutComplaint) {
    // Filled beforehand, so the check below proves that a successful open clears the caller's
    // string.
    std::string problem = "stale";
    auto output = OpenSoundOutput("none", problem);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(problem, "");
    ExpectUsable(*output);
}

TEST(SoundSettings, EachFormNamesItsOutput) {
    struct Case {
        const char* Setting;
        SoundKind Kind;
        const char* Target;
        bool Default;
    };
    // The target keeps its own colons: "alsa:hw:0,1" gives "hw:0,1". Unset and empty settings lead
    // to the same output as a plain "alsa"; the Default flag alone tells them apart.
    const Case cases[] = {
        {nullptr, SoundKind::Alsa, "default", true},
        {"", SoundKind::Alsa, "default", true},
        {"alsa", SoundKind::Alsa, "default", false},
        {"alsa:hw:0,1", SoundKind::Alsa, "hw:0,1", false},
        {"pcspkr", SoundKind::PcSpeaker, "", false},
        {"pcspkr:/dev/input/event3", SoundKind::PcSpeaker, "/dev/input/event3", false},
        {"wav:a:b.wav", SoundKind::Wav, "a:b.wav", false},
        {"terminal:decps", SoundKind::TerminalDecps, "", false},
        {"terminal:ansi", SoundKind::TerminalAnsi, "", false},
        {"terminal:decps:/dev/pts/3", SoundKind::TerminalDecps, "/dev/pts/3", false},
        {"terminal:ansi:@me", SoundKind::TerminalAnsi, "@me", false},
        {"listener:/srv/bbs/run/sysop.sock", SoundKind::Listener, "/srv/bbs/run/sysop.sock", false},
        {"none", SoundKind::None, "", false},
    };
    for (const Case& c : cases) {
        const SoundSetting setting = ParseSoundSetting(c.Setting);
        SCOPED_TRACE(c.Setting == nullptr ? "unset" : c.Setting);
        EXPECT_EQ(setting.Kind, c.Kind);
        EXPECT_EQ(setting.Target, c.Target);
        EXPECT_EQ(setting.Default, c.Default);
        EXPECT_EQ(setting.Problem, "");
    }
}

TEST(SoundSettings, BadValuesAreSilentWithAOneLineReason) {
    struct Case {
        const char* Setting;
        const char* Named;  // what the reason must show
    };
    // Names match exactly, so another case or a trailing space is rejected and quoted back.
    const Case cases[] = {
        {"bogus", "\"bogus\""},
        {"ALSA", "\"ALSA\""},
        {"wav", "\"wav\""},
        {"none ", "\"none \""},
        {"alsa:", "names no ALSA device"},
        {"wav:", "names no file"},
        {"pcspkr:", "names no device"},
        {"listener:", "names no socket"},
        {"PCSPKR", "\"PCSPKR\""},
        {"x\x1b[2J\ny", "\"x?[2J?y\""},  // control bytes never reach the terminal
    };
    for (const Case& c : cases) {
        std::string problem;
        auto output = OpenSoundOutput(c.Setting, problem);
        ASSERT_NE(output, nullptr) << c.Setting;
        EXPECT_EQ(problem.rfind("sound: MELODIUM_SOUND=", 0), 0u) << problem;
        EXPECT_NE(problem.find(c.Named), std::string::npos) << problem;
        // The cast matters where char is signed: a byte from 0x80 up would be negative and count
        // as a control byte. A newline fails here too, which holds the reason to one line.
        EXPECT_TRUE(std::none_of(problem.begin(), problem.end(),
                                 [](char b) { return static_cast<unsigned char>(b) < 0x20; }))
            << problem;
        ExpectUsable(*output);
    }
}

}  // namespace
