/*
 * Checks the song checker at two levels. LineProblem and PlayingTimeText are called directly,
 * while whole runs of the check command go through RunMldCommand on songs written to a temporary
 * directory. In a run, the reason found for a line becomes one numbered line of Out, the total
 * playing time closes the report, and failures go to Err. One reported line is enough to make the
 * exit code 1. The locale test changes LC_ALL for the whole process and puts it back, so the tests
 * stay independent of each other.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "mld/commands/song_check.h"
#include "tests/unit/mld/mld_run.h"
#include "tests/unit/temp_directory.h"

namespace {

// The reasons follow from how a line is read. A verb counts anywhere in the line and in either
// case, but its numbers are read from the 5th character on. In "x WAIT 50" that leaves "IT 50",
// which is no number. For TONE the first blank ends the frequency and the blanks after it are
// dropped, so "TONE 440 10 20" has the length 1020. In "TONE 440 10 ;wait here" the WAIT takes the
// 440 as its own length, 4.40 s.
TEST(MldCheck, EveryKindOfLineWithItsReason) {
    struct Case {
        const char* Line;
        const char* Reason;  // empty: not reported
    };
    // Each limit is tried from both sides: 45 and 4050 Hz, 1 and 320 hundredths, and 1 and 32000
    // for WAIT are fine, while 44, 4051, 0, 321 and 32001 are reported. A number above 32767 gets
    // the 16-bit reason in place of the range. When a line has several faults, the frequency comes
    // before the length, joined by a semicolon.
    const Case cases[] = {
        // Fine: they do what they say, or are plain text, comments and blanks.
        {"TONE 440 10", ""}, {"tone 440 10", ""}, {"TONE440 10", ""}, {"TONE 440Hz 10", ""},
        {"TONE $1B8 10", ""}, {"TONE 45 1", ""}, {"TONE 4050 320", ""}, {"WAIT 1", ""}, {"WAIT 32000", ""},
        {"Wait50", ""}, {"WAIT 50 ;breathe", ""}, {"", ""}, {";Intro", ""}, {";", ""}, {";TONE 440 10", ""},
        {"Some words about the song", ""}, {"TONY is great", ""}, {"WAIT 50 ;tone", ""},
        // The verbs inside other words of plain text.
        {"Stone age 2", ""}, {"Waiting 4 you", ""}, {"no tone here", ""},
        // Meant to sound or wait, doing nothing.
        {"TOEN 440 10", "the line does nothing: is its first word a misspelt TONE?"},
        {"WIAT 50", "the line does nothing: is its first word a misspelt WAIT?"},
        {"TON 440 10", "the line does nothing: is its first word a misspelt TONE?"},
        {"TONE 44 10", "the frequency 44 is outside 45 to 4050 Hz"},
        {"TONE 4051 10", "the frequency 4051 is outside 45 to 4050 Hz"},
        {"TONE 440 0", "the length 0 is outside 1 to 320 hundredths"},
        {"TONE 440 321", "the length 321 is outside 1 to 320 hundredths"},
        {"TONE 44 321", "the frequency 44 is outside 45 to 4050 Hz; the length 321 is outside 1 to 320 hundredths"},
        {"TONE 440 10 20", "the length 1020 is outside 1 to 320 hundredths (the blanks of \"10 20\" are dropped)"},
        {"TONE 440", "no blank between frequency and length, so there is no frequency"},
        {"TONE", "nothing follows TONE"},
        {"TONE    ", "nothing follows TONE"},
        {"TONE abc 10", "the frequency \"abc\" is not a number"},
        {"TONE 440 x", "the length \"x\" is not a number"},
        {"TONE 32768 10", "the frequency \"32768\" does not fit 16 bits"},
        {"WAIT 0", "the length 0 is outside 1 to 32000 hundredths"},
        {"WAIT -5", "the length -5 is outside 1 to 32000 hundredths"},
        {"WAIT 32001", "the length 32001 is outside 1 to 32000 hundredths"},
        {"WAIT 99999", "the length \"99999\" does not fit 16 bits"},
        {"WAIT", "nothing follows WAIT"},
        {"  TONE 440 10", "TONE does not start the line, so it is read from the 5th character: \"NE 440 10\"; "
                          "the frequency \"NE\" is not a number; the length \"44010\" does not fit 16 bits "
                          "(the blanks of \"440 10\" are dropped)"},
        {"then TONE 440 10", "TONE does not start the line, so it is read from the 5th character: \"TONE 440 10\"; "
                             "the frequency \"TONE\" is not a number; the length \"44010\" does not fit 16 bits "
                             "(the blanks of \"440 10\" are dropped)"},
        {"x WAIT 50", "WAIT does not start the line, so it is read from the 5th character: \"IT 50\"; "
                      "the length \"IT 50\" is not a number"},
        {"Tones 440 10", "the line does nothing: is its first word a misspelt TONE?"},
        {"Waits 50", "the line does nothing: is its first word a misspelt WAIT?"},
        // Doing more than the verb says.
        {"TONE 440 10 ;wait here", "it also waits 4.40 s, as the line holds WAIT"},
        {"TONE 44 10 wait", "the frequency 44 is outside 45 to 4050 Hz; it waits 0.44 s, as the line holds WAIT"},
        {"WAIT 440 10 tone", "it sounds 440 Hz for 0.10 s, as the line holds TONE"},
        {"beep 440 10 tone", "it sounds 440 Hz for 0.10 s, as the line holds TONE"},
        {";xyz 50 wait", "a comment that waits 0.50 s, as it holds WAIT"},
        {";xyz 440 10 tone wait",
         "a comment that sounds 440 Hz for 0.10 s, as it holds TONE; and waits 4.40 s, as it holds WAIT"},
    };
    // EXPECT_EQ does not stop the loop, so one run shows every case that fails; the quotes make
    // leading and trailing blanks visible in the message.
    for (const Case& c : cases) EXPECT_EQ(LineProblem(String255(c.Line)), c.Reason) << '"' << c.Line << '"';
}

MldRun Check(const std::string& path) { return RunMldCommand({"check", path}); }

TEST(MldCheck, ReportPlayingTimeAndExitCodes) {
    TempDirectory directory;
    // The time adds up as 10 + 50 + 10 hundredths, plus the 440 that the last line waits because
    // its comment holds the verb: 510, or 5.10 s.
    directory.Write("GOOD.MLD", ";Intro\r\nTONE 440 10\r\nWAIT 50\r\n\r\nTONE 440 10 ;wait\r\n");
    directory.Write("BAD.MLD", "TONE 440 10\r\nTOEN 440 10\r\nTONE 440 10 ;wait\r\n;ok\x01\xB0\r\nTONE\t440 10\r\n");
    const MldRun good = Check(directory.File("GOOD.MLD").string());
    EXPECT_EQ(good.Code, 1);  // the TONE line that waits is reported
    EXPECT_EQ(good.Out, "line 5: \"TONE 440 10 ;wait\": it also waits 4.40 s, as the line holds WAIT\n"
                        "playing time 0:05.10\n");
    // The same file is written again without the waiting comment, which leaves nothing to report:
    // exit code 0, and the playing time is still printed.
    directory.Write("GOOD.MLD", ";Intro\r\nTONE 440 10\r\nWAIT 50\r\n\r\nplain words\r\n");
    EXPECT_EQ(Check(directory.File("GOOD.MLD").string()).Code, 0);
    EXPECT_EQ(Check(directory.File("GOOD.MLD").string()).Out, "playing time 0:00.60\n");

    // The text shows every byte that would not print as its code.
    const MldRun bad = Check(directory.File("BAD.MLD").string());
    EXPECT_EQ(bad.Code, 1);
    EXPECT_EQ(bad.Out,
              "line 2: \"TOEN 440 10\": the line does nothing: is its first word a misspelt TONE?\n"
              "line 3: \"TONE 440 10 ;wait\": it also waits 4.40 s, as the line holds WAIT\n"
              "line 5: \"TONE\\x09440 10\": the frequency \"\\x09440\" is not a number\n"
              "playing time 0:04.60\n");
    EXPECT_EQ(bad.Err, "");

    // A song that cannot be opened gives no playing time either, so Out stays empty.
    const MldRun missing = Check(directory.File("NONE.MLD").string());
    EXPECT_EQ(missing.Code, 1);
    EXPECT_EQ(missing.Err, "mld: " + directory.File("NONE.MLD").string() + ": no such file\n");
    EXPECT_EQ(missing.Out, "");

    // A report that cannot be written (a full disk behind stdout) is no success.
    std::istringstream in;
    // A stream without a buffer starts with its badbit set, so every write to it fails. GOOD.MLD
    // has nothing to report by now, so the exit code 1 can only come from the failed write.
    std::ostream full(nullptr);
    std::ostringstream err;
    EXPECT_EQ(RunMld({"check", directory.File("GOOD.MLD").string()}, in, full, err), 1);
    EXPECT_EQ(err.str(), "mld: the report could not be written in full\n");
}

// The song's code page shown as the locale writes it, what it cannot show as its code.
TEST(MldCheck, LinesAreQuotedInTheLocalesEncoding) {
    TempDirectory directory;
    // Two letters of the code page, a backslash and a control byte. The backslash is doubled in
    // both locales, so that a quoted \x01 cannot be mistaken for those four characters in the
    // song.
    directory.Write("SONG.MLD", "TOEN 440 10 caf\x82 \xE0\\\x01\r\n");
    const std::string song = directory.File("SONG.MLD").string();
    const std::string reason = "\": the line does nothing: is its first word a misspelt TONE?\n";
    const char* before = std::getenv("LC_ALL");
    // Copied before the first setenv, which may invalidate the text getenv points to; afterwards
    // the pointer only tells whether the variable was set.
    const std::string kept = before != nullptr ? before : "";
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(Check(song).Out, "line 1: \"TOEN 440 10 caf\xC3\xA9 \xCE\xB1\\\\\\x01" + reason + "playing time 0:00.00\n");
    // The second run in the same process must follow the new value, so a locale remembered from
    // the first would fail here.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(Check(song).Out, "line 1: \"TOEN 440 10 caf\\x82 \\xE0\\\\\\x01" + reason + "playing time 0:00.00\n");
    if (before != nullptr) setenv("LC_ALL", kept.c_str(), 1);
    else unsetenv("LC_ALL");
}

TEST(MldCheck, PlayingTimeText) {
    EXPECT_EQ(PlayingTimeText(0), "0:00.00");
    EXPECT_EQ(PlayingTimeText(6001), "1:00.01");
    EXPECT_EQ(PlayingTimeText(359999), "59:59.99");
    // 360000 is an hour, 12000 two minutes and 305 is 3.05 s. From an hour on the minutes take two
    // digits; 359999 above is the last value without hours.
    EXPECT_EQ(PlayingTimeText(360000 + 6000 * 2 + 305), "1:02:03.05");
}

}  // namespace
