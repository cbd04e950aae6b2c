// klavir --hold on the scripted machine: which key held sounds, and for how long.
#include <gtest/gtest.h>

#include <vector>

#include "klavir/klavir.h"
#include "klavir/recording.h"
#include "platform/hardware/exit.h"
#include "platform/hardware/scan_codes.h"
#include "platform/testhost/scripted_host.h"
#include "tests/unit/temp_directory.h"

namespace {

// A key as a terminal that reports releases gives it.
InputEvent Down(char key) {
    InputEvent event = InputEvent::Key(static_cast<uint8_t>(key), ScanCodeOfCharacter(static_cast<uint8_t>(key)));
    event.MakeCode = event.ScanCode;
    event.ReleaseFollows = true;
    return event;
}

InputEvent Repeat(char key) {
    InputEvent event = Down(key);
    event.Repeat = true;
    return event;
}

InputEvent Up(char key) { return InputEvent::Release(ScanCodeOfCharacter(static_cast<uint8_t>(key))); }

InputEvent FocusLost() {
    InputEvent event;
    event.What = InputEvent::Kind::FocusLost;
    return event;
}

uint16_t Divisor(uint16_t hz) { return static_cast<uint16_t>(1193181 / hz); }

PlayedTone Tone(uint16_t hz, int64_t startMs, int64_t endMs) { return {hz, Divisor(hz), startMs, endMs}; }

class HeldNotes : public ::testing::Test {
protected:
    void SetUp() override { RequestHeldNotes(true); }
    void TearDown() override { RequestHeldNotes(false); }

    // The script's events and then the space bar; the tones played.
    std::vector<PlayedTone> Play(const std::vector<std::pair<int64_t, InputEvent>>& events, int64_t spaceMs) {
        for (const auto& [ms, event] : events) host.EventAt(ms, event);
        host.TypeAt(spaceMs, " ");
        EXPECT_EQ(host.Run(KlavirMain), 0);
        return host.Tones();
    }

    ScriptedHost host;
};

TEST_F(HeldNotes, TheNewestKeyHeldSoundsAndItsReleaseReturnsToAKeyStillHeld) {
    const auto tones =
        Play({{100, Down('z')}, {300, Down('x')}, {400, Down('c')}, {500, Up('c')}, {650, Up('x')}, {800, Up('z')}},
             1000);
    EXPECT_EQ(tones, (std::vector<PlayedTone>{Tone(536, 100, 300), Tone(568, 300, 400), Tone(602, 400, 500),
                                              Tone(568, 500, 650), Tone(536, 650, 800)}));
    EXPECT_EQ(host.RowText(20), "Last Note Hit: z  Hz value: 536") << "the row shows the note that sounds";
}

TEST_F(HeldNotes, ReleasingAKeyThatDoesNotSoundChangesNothing) {
    const auto tones = Play({{100, Down('z')},
                             {200, Down('x')},
                             {250, Repeat('x')},
                             {260, Down('x')},
                             {270, Up('v')},
                             {300, Up('z')},
                             {400, Up('x')},
                             {450, Up('x')}},
                            1000);
    EXPECT_EQ(tones, (std::vector<PlayedTone>{Tone(536, 100, 200), Tone(568, 200, 400)}));
}

TEST_F(HeldNotes, KeysPressedAgainAndKeysOutsideTheChart) {
    // The same key again after its release is a note of its own; Enter and F1 change nothing; the
    // arrow Up plays H as without --hold, and is released as the arrow.
    InputEvent arrowUp = Down('H');
    arrowUp.Character = 0;
    arrowUp.ScanCode = arrowUp.MakeCode = Scan::Up;
    const auto tones = Play({{100, Down('z')},
                             {200, Up('z')},
                             {200, Down('z')},
                             {300, Down('\r')},
                             {350, arrowUp},
                             {400, InputEvent::Release(Scan::Up)},
                             {500, Up('z')}},
                            1000);
    EXPECT_EQ(tones, (std::vector<PlayedTone>{Tone(536, 100, 200), Tone(536, 200, 350), Tone(134, 350, 400),
                                              Tone(536, 400, 500)}));
}

TEST_F(HeldNotes, TheFocusLostSilencesAndForgetsTheKeysHeld) {
    const auto tones =
        Play({{100, Down('z')}, {200, Down('x')}, {300, FocusLost()}, {400, Up('x')}, {500, Down('c')}, {600, Up('c')}},
             1000);
    EXPECT_EQ(tones, (std::vector<PlayedTone>{Tone(536, 100, 200), Tone(568, 200, 300), Tone(602, 500, 600)}));
}

TEST_F(HeldNotes, ANoteHeld30sWithoutAnEventEnds) {
    const auto alone = Play({{100, Down('z')}}, 40000);
    EXPECT_EQ(alone, (std::vector<PlayedTone>{Tone(536, 100, 30100)}));

    // Any event counts: a repeat, a key outside the chart, a release of another key.
    ScriptedHost again;
    for (const auto& [ms, event] : std::vector<std::pair<int64_t, InputEvent>>{
             {100, Down('z')}, {20000, Repeat('z')}, {45000, Down('\r')}, {70000, Up('x')}}) {
        again.EventAt(ms, event);
    }
    again.TypeAt(120000, " ");
    EXPECT_EQ(again.Run(KlavirMain), 0);
    EXPECT_EQ(again.Tones(), (std::vector<PlayedTone>{Tone(536, 100, 100000)}));
}

TEST_F(HeldNotes, WithoutReleasesARepeatedKeySoundsWhileItsRepeatsCome) {
    // A terminal that gives the characters alone: z typed, then held past the repeat delay (500 ms)
    // with repeats every 30 ms to 1200 ms: 250 ms, a gap, then from the first repeat to two
    // intervals after the last.
    host.TypeAt(100, "z");
    for (int64_t ms = 600; ms <= 1200; ms += 30) host.TypeAt(ms, "z");
    // A key not repeated is a note as without --hold; a newer key ends the one before.
    host.TypeAt(2000, "x");
    host.TypeAt(2100, "c");
    host.TypeAt(3000, " ");
    EXPECT_EQ(host.Run(KlavirMain), 0);
    EXPECT_EQ(host.Tones(), (std::vector<PlayedTone>{Tone(536, 100, 350), Tone(536, 600, 1260), Tone(568, 2000, 2100),
                                                     Tone(602, 2100, 2350)}));
}

TEST_F(HeldNotes, WithoutReleasesTheLongestIntervalKeepsTheNote) {
    // A link that bunches the repeats: 55 ms, then two 10 ms apart, then 55 again.
    host.TypeAt(100, "z");
    for (const int64_t ms : {130, 160, 215, 225, 235, 290}) host.TypeAt(ms, "z");
    host.TypeAt(1000, " ");
    EXPECT_EQ(host.Run(KlavirMain), 0);
    EXPECT_EQ(host.Tones(), (std::vector<PlayedTone>{Tone(536, 100, 400)}));
}

TEST_F(HeldNotes, CtrlCSilencesTheNoteAndBreaks) {
    host.EventAt(100, Down('z'));
    host.KeyAt(600, 3, 46);
    EXPECT_EQ(host.Run(KlavirMain), 255);
    EXPECT_EQ(host.Tones(), (std::vector<PlayedTone>{Tone(536, 100, 600)}));
    EXPECT_EQ(host.RowText(20), "Last Note Hit: z  Hz value: 536^C");
}

// --hold --record: each note as long as it sounded, the rounding carried over the song.
class HeldNotesRecorded : public HeldNotes {
protected:
    void SetUp() override {
        HeldNotes::SetUp();
        setenv("XDG_STATE_HOME", state.Path.c_str(), 1);
        RequestRecording(Song(), {2026, 12, 24, 19, 40}, 0640);
    }
    void TearDown() override {
        InitRecording();
        unsetenv("XDG_STATE_HOME");
        HeldNotes::TearDown();
    }
    std::string Song() const { return directory.File("TUNE.MLD").string(); }
    std::string Recorded() const {
        std::string lines;
        for (const char c : directory.Read("TUNE.MLD")) lines += c == '\r' ? "" : c == '\n' ? "|" : std::string(1, c);
        return lines;
    }

    TempDirectory directory;
    TempDirectory state;
};

TEST_F(HeldNotesRecorded, TonesOfTheHeldLengths) {
    // z 3.6 s: past the longest TONE; after 12 ms x, then c over it for 103 ms, and back to x,
    // which is a TONE of its own. The lines add up to the 3.9 s played.
    Play({{100, Down('z')}, {3700, Up('z')}, {3712, Down('x')}, {3800, Down('c')}, {3903, Up('c')}, {4000, Up('x')}},
         5000);
    EXPECT_EQ(Recorded(),
              ";klavir 2026-12-24 19:40|TONE 536 320|TONE 536 40|WAIT 1|TONE 568 9|TONE 602 10|"
              "TONE 568 10|");
    EXPECT_EQ(host.RowText(24), "Recording " + Song() + ": 4 notes");
}

TEST_F(HeldNotesRecorded, ANoteStillHeldAtTheEndIsWrittenAsFarAsItSounded) {
    {
        SCOPED_TRACE("Ctrl-C");
        host.EventAt(100, Down('z'));
        host.KeyAt(600, 3, 46);
        EXPECT_EQ(host.Run(KlavirMain), 255);
        EXPECT_EQ(Recorded(), ";klavir 2026-12-24 19:40|TONE 536 50|");
        std::filesystem::remove(Song());
    }
    {
        // A hang-up's ending procedure, once the script has run out; the note it would cut while
        // it sounds is the end-to-end tests' (a kill while a key is held).
        SCOPED_TRACE("a note ended by the 30 s, then a hang-up");
        ScriptedHost again;
        again.EventAt(100, Down('z'));
        again.EventAt(120, Up('z'));
        again.EventAt(300, Down('x'));
        std::string note;
        RequestRecording(Song(), {2026, 12, 24, 19, 40}, 0640);
        again.Run([&note] {
            try {
                KlavirMain();
            } catch (const ScriptExhausted&) {
                note = RunEndingProcedure();
            }
        });
        EXPECT_EQ(note, "the song is in " + Song());
        EXPECT_EQ(again.Tones(), (std::vector<PlayedTone>{Tone(536, 100, 120), Tone(568, 300, 30300)}));
        std::string thirtySeconds;
        for (int line = 0; line < 9; ++line) thirtySeconds += "TONE 568 320|";
        EXPECT_EQ(Recorded(), ";klavir 2026-12-24 19:40|TONE 536 2|WAIT 18|" + thirtySeconds + "TONE 568 120|");
    }
}

}  // namespace
