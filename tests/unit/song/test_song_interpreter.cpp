/*
 * Plays short songs through the song interpreter on a scripted machine and compares the tones, the
 * clock and the screen with what each song should leave. PlaySong carries the path: it writes the
 * bytes to a temporary directory, clears the screen, opens the song, has PlaySongLines read it
 * inside host.Run, and gathers the outcome in a Played. Tests that schedule keys or look at
 * attributes pass in their own host, since they need it before or after the run. The ParseNumber
 * table and the rendered speaker log check the steps on either side of playing.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/hardware/console.h"
#include "platform/dos/files.h"
#include "platform/hardware/keyboard.h"
#include "platform/sound/square_renderer.h"
#include "platform/testhost/scripted_host.h"
#include "song/song_interpreter.h"
#include "tests/unit/temp_directory.h"

namespace {

// EndMs is the machine's clock once the song is over, so it also counts waits, which leave no
// tone.
struct Played {
    std::vector<PlayedTone> Tones;
    int64_t EndMs;
    std::string Screen;  // rows 1.. joined with '|', trailing blanks cut
};

// Plays a song file of the given bytes from the top of a cleared screen; inMemory: the bytes as
// text held in memory instead.
Played PlaySong(std::string_view bytes, ScriptedHost& host, bool inMemory = false) {
    // Must outlive host.Run: the song is read from here while it plays, and the destructor removes
    // the directory when PlaySong returns.
    TempDirectory directory;
    directory.Write("SONG.MLD", bytes);
    // Set before Run, because the song is opened by its bare name and has to be found where the
    // machine starts.
    host.Config.StartDirectory = directory.Path.string();
    host.Run([&] {
        ClearScreen();
        TextFile song;
        if (inMemory) {
            FileOpenHostText(song, bytes);
        } else {
            FileOpenRead(song, "SONG.MLD");
        }
        PlaySongLines(song);
    });
    Played played{host.Tones(), host.NowMs(), ""};
    // Rows are dropped from the bottom up, so empty rows between texts stay and count. Row 1 is
    // kept even when empty, which makes an untouched screen an empty string.
    int last = 25;
    while (last > 1 && host.RowText(last).empty()) --last;
    for (int row = 1; row <= last; ++row) played.Screen += (row > 1 ? "|" : "") + host.RowText(row);
    return played;
}

Played PlaySong(std::string_view bytes) {
    ScriptedHost host;
    return PlaySong(bytes, host);
}

// A line that is refused expects no tones, a clock still at 0 and an empty screen.
struct LineCase {
    std::string Line;
    std::vector<PlayedTone> Tones;
    int64_t EndMs;
    std::string Screen;
};

// The test's name shows the line, not the bytes of the case.
void PrintTo(const LineCase& c, std::ostream* out) { *out << '"' << c.Line << '"'; }

class InterpreterLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(InterpreterLines, SoundsWaitsAndShows) {
    const LineCase& c = GetParam();
    // The line end is added here so that the cases hold the bare line; FileShapes covers a last
    // line without one.
    const Played played = PlaySong(c.Line + "\r\n");
    EXPECT_EQ(played.Tones, c.Tones) << c.Line;
    EXPECT_EQ(played.EndMs, c.EndMs) << c.Line;
    EXPECT_EQ(played.Screen, c.Screen) << c.Line;
}

// Times are in milliseconds while songs count hundredths of a second: a length of 10 ends 100
// after its start.
PlayedTone A440(int64_t start, int64_t end) { return {440, 2711, start, end}; }

// A tone needs a pitch from 45 to 4050 and a length from 1 to 320, a wait 1 to 32000; outside that
// a line takes no time and shows no dot. Blanks inside a length do not end it: "1 0" lasts as 10,
// and "10 20" counts as 1020, which is too long. The word wait in a tone's comment waits as well,
// for the line's first number: 100 ms of tone and 440 hundredths make 4500, with two dots.
INSTANTIATE_TEST_SUITE_P(
    EveryKindOfLine, InterpreterLines,
    ::testing::Values(
        LineCase{"TONE 440 10", {A440(0, 100)}, 100, "."},
        LineCase{"tone 440 10", {A440(0, 100)}, 100, "."},
        LineCase{"TONE440 10", {A440(0, 100)}, 100, "."},
        LineCase{"TONE   440    10", {A440(0, 100)}, 100, "."},
        LineCase{"TONE 440 1 0", {A440(0, 100)}, 100, "."},
        LineCase{"TONE 440 10 20", {}, 0, ""},
        LineCase{"TONE 440Hz 10", {A440(0, 100)}, 100, "."},
        LineCase{"TONE $1B8 10", {A440(0, 100)}, 100, "."},
        LineCase{"TONE 44 10", {}, 0, ""},
        LineCase{"TONE 440 0", {}, 0, ""},
        LineCase{"TONE 440 321", {}, 0, ""},
        LineCase{"TONE 440", {}, 0, ""},
        LineCase{"TONE", {}, 0, ""},
        LineCase{"TONE     ", {}, 0, ""},
        LineCase{"  TONE 440 10", {}, 0, ""},
        LineCase{"WAIT 50", {}, 500, "."},
        LineCase{"Wait50", {}, 500, "."},
        LineCase{"WAIT 50 ;breathe", {}, 500, "."},
        LineCase{"WAIT 0", {}, 0, ""},
        LineCase{"WAIT -5", {}, 0, ""},
        LineCase{"WAIT 32000", {}, 320000, "."},
        LineCase{"TONE 440 10 ;wait here", {A440(0, 100)}, 4500, ".."},
        LineCase{";Intro", {}, 0, "|Intro"},
        LineCase{";", {}, 0, ""},
        LineCase{";TONE 440 10", {}, 0, "|TONE 440 10"},
        LineCase{"", {}, 0, ""},
        // The bounds, and one beyond each.
        LineCase{"TONE 45 1", {{45, 26515, 0, 10}}, 10, "."},
        LineCase{"TONE 4050 320", {{4050, 294, 0, 3200}}, 3200, "."},
        LineCase{"TONE 4051 10", {}, 0, ""},
        LineCase{"WAIT 1", {}, 10, "."},
        LineCase{"WAIT 32001", {}, 0, ""},
        LineCase{"TONE 440 32768", {}, 0, ""},
        LineCase{"WAIT 99999", {}, 0, ""}),
    // The line itself names the case: "07_TONE_440Hz_10".
    [](const ::testing::TestParamInfo<LineCase>& param) {
        // Test names may hold letters, digits and underscores, so other characters become '_':
        // "WAIT -5" at index 19 is named 19WAIT__5. The index also gives the empty line a name.
        std::string name = (param.index < 10 ? "0" : "") + std::to_string(param.index);
        for (const char c : param.param.Line) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(Interpreter, CommentsDotsAndColours) {
    ScriptedHost host;
    // A player without a screen is told each comment as it is shown.
    std::vector<std::pair<std::string, int64_t>> told;
    // The pair keeps its own copy of the text, and the clock is read at the moment of the call.
    Interpreter.CommentReached = [&](std::string_view text) { told.emplace_back(text, host.NowMs()); };
    const Played played = PlaySong("TONE 440 10\r\n;Intro\r\nWAIT 5\r\n;\r\n;Two\r\n\r\nTONE 500 1\r\n", host);
    // The hook refers to two locals of this test but belongs to an object that outlives them; left
    // set, a comment in a later test would call into dead variables.
    Interpreter.CommentReached = nullptr;
    EXPECT_EQ(told, (std::vector<std::pair<std::string, int64_t>>{{"Intro", 100}, {"", 150}, {"Two", 150}}));
    // Dots before a comment stay on their row; a comment starts a fresh row and leaves the next.
    EXPECT_EQ(played.Screen, ".|Intro|.|||Two|.");
    EXPECT_EQ(host.AttrAt(1, 1), 7);   // before the first comment: what the caller had
    EXPECT_EQ(host.AttrAt(1, 2), 15);  // the comment in white
    EXPECT_EQ(host.AttrAt(1, 3), 14);  // dots after it in yellow
    ASSERT_EQ(played.Tones.size(), 2u);
    EXPECT_EQ(played.Tones[1].StartMs, 150);  // no time between lines but the durations
}

TEST(Interpreter, FileShapes) {
    struct Case {
        const char* Name;
        std::string Bytes;
        std::size_t Tones;
        std::string Screen;
    };
    const std::string longComment = ";" + std::string(299, 'x');
    const Case cases[] = {
        {"empty file", "", 0, ""},
        {"only comments and blanks", ";a\r\n\r\n;b\r\n", 0, "|a||b"},
        {"last line without line end", "TONE 440 10\r\nTONE 500 10", 2, ".."},
        {"LF only", "TONE 440 10\nWAIT 5\n;x\n", 1, "..|x"},
        {"Ctrl-Z ends the data", "TONE 440 10\r\n\x1aTONE 500 10\r\n", 1, "."},
        {"Ctrl-Z inside a line", "TONE 440 10\x1a\r\nTONE 500 10\r\n", 1, "."},
        // 255 characters are kept: the comment's 254 fill row 1 to 4 (80 a row); the rest of the
        // line is dropped, and the next line plays.
        {"300-character line", longComment + "\r\nTONE 440 10\r\n", 1,
         "|" + std::string(80, 'x') + "|" + std::string(80, 'x') + "|" + std::string(80, 'x') + "|" +
             std::string(14, 'x') + "|."},
    };
    for (const Case& c : cases) {
        // Both ways of opening must give the same result, Ctrl-Z and the cut at 255 characters
        // included.
        for (const bool inMemory : {false, true}) {
            ScriptedHost host;
            const Played played = PlaySong(c.Bytes, host, inMemory);
            EXPECT_EQ(played.Tones.size(), c.Tones) << c.Name << (inMemory ? " in memory" : "");
            EXPECT_EQ(played.Screen, c.Screen) << c.Name << (inMemory ? " in memory" : "");
        }
    }
}

// A key that waits from the start does not stop the comment or the first tone, because the player
// looks for keys after a sound. The message follows that tone's dot on the same row.
TEST(Interpreter, TypeAheadStopsAfterTheFirstSound) {
    ScriptedHost host;
    host.TypeAt(0, "x");
    const Played played = PlaySong(";start\r\nTONE 440 10\r\nTONE 500 10\r\n", host);
    EXPECT_EQ(played.Tones.size(), 1u);
    EXPECT_EQ(played.Screen, "|start|.Chat file player aborted.");
    EXPECT_EQ(host.PendingInput(), 0u);
    // The key is still in the buffer for whoever reads next.
    EXPECT_TRUE(KeyWaiting());
}

// The tone and the wait of one line each look for a key. The first look leaves the key in the
// buffer, so the wait still runs its full 4400 ms and then finds the same key: two dots, two
// messages, and no second line.
TEST(Interpreter, KeyDuringToneOfALineWithWaitAbortsTwice) {
    ScriptedHost host;
    host.TypeAt(50, " ");
    const Played played = PlaySong("TONE 440 10 ;wait\r\nTONE 500 10\r\n", host);
    EXPECT_EQ(played.Screen, ".Chat file player aborted.|.Chat file player aborted.");
    EXPECT_EQ(played.Tones.size(), 1u);
    EXPECT_EQ(played.EndMs, 4500);
}

// The key comes at 1000 ms, yet the wait runs to 5000: waits are not cut short.
TEST(Interpreter, KeyPressedDuringAWaitIsNoticedWhenItEnds) {
    ScriptedHost host;
    host.TypeAt(1000, "q");
    const Played played = PlaySong("WAIT 500\r\nTONE 440 10\r\n", host);
    EXPECT_EQ(played.EndMs, 5000);
    EXPECT_TRUE(played.Tones.empty());
}

// Text without a leading number gives 0 without the flag; a number beyond 16 bits gives 0 with it,
// so callers can tell the two apart. Blanks before the number are skipped, a tab is not.
TEST(ParseNumber, ReadsWhatStartsTheText) {
    struct Case {
        const char* Text;
        int16_t Value;
        bool OutOfRange;
    };
    const Case cases[] = {
        {"440", 440, false},       {"  440", 440, false},     {"+12", 12, false},
        {"-5", -5, false},         {"$1B8", 440, false},      {"$1b8", 440, false},
        {"-$10", -16, false},      {"440Hz", 440, false},     {"12 34", 12, false},
        {"", 0, false},            {"   ", 0, false},         {"-", 0, false},
        {"$", 0, false},           {"+$", 0, false},          {"Hz", 0, false},
        {"NE", 0, false},          {"32767", 32767, false},   {"-32768", -32768, false},
        {"32768", 0, true},        {"-32769", 0, true},       {"$7FFF", 32767, false},
        {"$8000", 0, true},        {"99999999999999", 0, true}, {"1$", 1, false},
        {"$FG", 15, false},        {"\t5", 0, false},
    };
    for (const Case& c : cases) {
        const SongNumber n = ParseNumber(c.Text);
        EXPECT_EQ(n.Value, c.Value) << '"' << c.Text << '"';
        EXPECT_EQ(n.OutOfRange, c.OutOfRange) << '"' << c.Text << '"';
    }
}

// The speaker log of a played song, rendered as the WAV output would: every tone on its samples.
TEST(Interpreter, PlayedSongRendersOnItsSamples) {
    ScriptedHost host;
    PlaySong("TONE 440 10\r\nWAIT 5\r\nTONE 880 1\r\n", host);
    // 200,000 microseconds at 48000 samples a second make 9600 samples, 48 for each millisecond.
    // The tone ends at 100 ms or sample 4800, the wait at 150 ms or 7200, the second tone at 160
    // ms or 7680.
    const std::vector<int16_t> samples = RenderSpeakerLog(host.SpeakerChanges(), 0, 200'000, 48000);
    // Counts samples clearly away from zero. Tones need most of theirs, not each one; silence must
    // have none.
    auto sounding = [&](int from, int to) {
        int loud = 0;
        for (int i = from; i < to; ++i) loud += std::abs(samples[static_cast<std::size_t>(i)]) > 1000;
        return loud;
    };
    EXPECT_GT(sounding(0, 4800), 4000);      // 440 Hz for 100 ms
    EXPECT_EQ(sounding(4800, 7200), 0);      // the 50 ms wait
    EXPECT_GT(sounding(7200, 7680), 300);    // 880 Hz for 10 ms
    EXPECT_EQ(sounding(7680, 9600), 0);
}

}  // namespace
