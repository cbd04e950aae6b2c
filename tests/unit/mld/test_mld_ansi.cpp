#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/mld/mld_run.h"

namespace {

std::string Song(const std::vector<std::string>& lines) { return ";standard input\r\n" + CrLfLines(lines); }

TEST(MldAnsiImport, MusicStringsAmongTextAndColours) {
    struct Case {
        std::string Screen;
        std::vector<std::string> Song;
    };
    // At T120 a quarter is 50 hundredths, 7/8 of it sounding unless ML or MS says otherwise.
    const Case cases[] = {
        // Colours, text, two strings: the second goes on at the first one's tempo, length and ML.
        {"\x1b[1;33mHello\x1b[0m \x1b[MFT240L8ML C\x0e and \x1b[MBE\x0e bye\r\n", {"TONE 523 13", "TONE 659 12"}},
        // A string ends at the next escape or the line's end when it has no SO; ESC [ N opens one.
        {"\x1b[MLA\x1b[1mtext\x1b[NP4B\r\nC", {"TONE 880 50", "WAIT 50", "TONE 988 50"}},
        {"\x1b[NMSA\x1b[NB", {"TONE 880 38", "WAIT 12", "TONE 988 38", "WAIT 12"}},
        // After ESC [ the M opens the string without being a command unless F, B, N, L or S follows.
        {"\x1b[MT60C", {"TONE 523 88", "WAIT 12"}},
        {"\x1b[MSC", {"TONE 523 38", "WAIT 12"}},
        // ESC [ | opens one whatever follows; the SI after the SO is no note.
        {"\x1b[|MLT120A\x0e\x0f text \x1b[|B\x0e\x0f", {"TONE 880 50", "TONE 988 50"}},
    };
    for (const Case& c : cases) {
        const MldRun run = RunMldCommand({"import", "-"}, c.Screen);
        EXPECT_EQ(run.Code, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(run.Out, Song(c.Song));
    }
}

TEST(MldAnsiImport, AStringThatIsNotPlayIsWarnedAndLeftOut) {
    const MldRun run = RunMldCommand({"import", "-"}, "ab\x1b[MFL8 C\x0e\x1b[MF T999 D\x0e\x1b[MFE\x0e");
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Err, "mld: -: byte 17: warning: a music string that is not PLAY, left out: T 999 is not 32 to 255\n");
    EXPECT_EQ(run.Out, Song({"TONE 523 22", "WAIT 3", "TONE 659 22", "WAIT 3"}));

    const MldRun none = RunMldCommand({"import", "--from", "ansi", "-"}, "\x1b[1mno music\x1b[M\x0e");
    EXPECT_EQ(none.Code, 1);
    EXPECT_EQ(none.Err, "mld: -: the music strings hold no notes\n");
    EXPECT_EQ(RunMldCommand({"import", "--from", "ansi", "-"}, "plain text").Err,
              "mld: -: no music string (ESC [ |, M or N) in the input\n");
}

}  // namespace
