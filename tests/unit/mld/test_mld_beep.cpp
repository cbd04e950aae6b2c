/*
 * Checks both directions between beep command lines and song text: import reads the options as
 * tones and waits, and export writes a song as one command line. Beep counts in milliseconds and
 * songs in hundredths of a second, so -l 250 matches a TONE of 25. Input that asks the shell for
 * more than beep is refused with its position, and a file that must never appear shows that
 * nothing was run. The export test also feeds its output back through import and play.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/unit/mld/mld_run.h"
#include "tests/unit/mld/tune_cases.h"
#include "tests/unit/temp_directory.h"

namespace {

// 440 Hz for 200 ms, once, 100 ms between repetitions unless -d or -D says otherwise; -D waits
// after the last one too; -n starts a note with those defaults again.
TEST(MldBeep, CommandLinesAsTheSpeakerPlaysThem) {
    // With -r 3 -d 50 there are two waits for three tones, while -r 2 -D 50 gives two waits for
    // two. A note of no length writes no TONE but keeps its delay, so -l 0 -D 500 becomes WAIT 50.
    // Frequencies are rounded to whole hertz, 523.25 to 523, and the device after -e or --device
    // leaves no trace in the song.
    const TuneCase cases[] = {
        {"beep", {"TONE 440 20"}},
        {"beep -f 880 -l 100", {"TONE 880 10"}},
        {"beep -f 523.25 -l 100 -r 3 -d 50", {"TONE 523 10", "WAIT 5", "TONE 523 10", "WAIT 5", "TONE 523 10"}},
        {"beep -f 880 -l 100 -r 2", {"TONE 880 10", "WAIT 10", "TONE 880 10"}},
        {"beep -l 100 -r 2 -D 50 -n -f 880 -l 100", {"TONE 440 10", "WAIT 5", "TONE 440 10", "WAIT 5", "TONE 880 10"}},
        {"beep -f 880 -l 100 -r 2 -d 30 --new", {"TONE 880 10", "WAIT 3", "TONE 880 10", "TONE 440 20"}},
        {"beep -f 440 -l 100 -d 20 -D 30", {"TONE 440 10", "WAIT 3"}},
        {"beep -e /dev/input/by-path/speaker -f 660 --device=/dev/tty0 -l 50 --device /dev/console", {"TONE 660 5"}},
        {"beep -f440 -l50", {"TONE 440 5"}},
        {"beep -l 0 -D 500 -n -l 100", {"WAIT 50", "TONE 440 10"}},
        // Joined as the shell joins them; a prompt before a command; quotes; comments.
        {"$ beep -l 100 && beep -f 880 -l 100; beep -f 660 -l 100\n$ beep -f 550 -l 100\n",
         {"TONE 440 10", "TONE 880 10", "TONE 660 10", "TONE 550 10"}},
        {"beep -l 100 \\\n  -n -f 880 -l 100\r\n\r\n", {"TONE 440 10", "TONE 880 10"}},
        {"beep -f '440' -l \"100\" -n -f \"8\"'80' -l 1\\00", {"TONE 440 10", "TONE 880 10"}},
        {"#!/bin/sh\n# a tune\nbeep -l 100 # the A\n", {"TONE 440 10"}},
        {"/usr/bin/beep -l 100", {"TONE 440 10"}},
    };
    // Commands joined by &&, a semicolon or a new line become one song with no wait between them.
    // Quoting is undone before a value is read: "8"'80' is 880 and 1\00 is 100.
    ExpectSongs({}, cases);
}

// Whatever would make the shell do more than run beep is refused where it stands, and nothing is
// run.
TEST(MldBeep, AnythingButBeepsOptionsIsRefusedWithItsColumn) {
    TempDirectory directory;
    // A path that does not exist yet. The cases that name it would create it if their touch were
    // ever run.
    const std::string made = directory.File("made").string();
    // Ends the messages about shell syntax and other commands; faults in beep's own options have
    // messages without it.
    const std::string tail = "; mld runs nothing and reads only beep's options";
    // Positions are line and column, both counted from 1, after "-" for standard input. In "beep
    // -l 10;touch" the semicolon is column 11, so the other command is reported at 12. A bad value
    // is reported at its option, not at the value itself: -f 0 gives column 6.
    const std::pair<std::string, std::string> cases[] = {
        {"beep -f 440 $(touch " + made + ")", "-:1:13: $(...) runs a command" + tail},
        {"beep -f \"$(touch " + made + ")\"", "-:1:10: $(...) runs a command" + tail},
        {"beep -f `touch " + made + "`", "-:1:9: backquotes run a command" + tail},
        {"beep -f \"44`touch " + made + "`\"", "-:1:12: backquotes run a command" + tail},
        {"beep -f $FREQ", "-:1:9: a shell variable" + tail},
        {"beep -f ${F}0", "-:1:9: a shell variable" + tail},
        {"beep > " + made, "-:1:6: a redirection" + tail},
        {"beep 2>/dev/null", "-:1:7: a redirection" + tail},
        {"beep &> " + made, "-:1:6: a redirection" + tail},
        {"beep < /dev/null", "-:1:6: a redirection" + tail},
        {"beep | aplay", "-:1:6: a pipe" + tail},
        {"beep || touch " + made, "-:1:6: || runs another command" + tail},
        {"beep &", "-:1:6: & runs a command in the background" + tail},
        {"(beep)", "-:1:1: a subshell" + tail},
        {"beep && touch " + made, "-:1:9: another command, \"touch\"" + tail},
        {"beep -l 10;touch " + made, "-:1:12: another command, \"touch\"" + tail},
        {"beep\n  sudo beep", "-:2:3: another command, \"sudo\"" + tail},
        {"echo hi", "-:1:1: another command, \"echo\"" + tail},
        // The first fault in the input is the one named.
        {"beep -x\nbeep $(touch " + made + ")", "-:1:6: unknown option -x (beep's are -f, -l, -r, -d, -D, -n and -e)"},
        {"beep -s", "-:1:6: -s makes beep read its standard input and beep at each line of it; a command line holds no "
                    "such input"},
        {"beep -c", "-:1:6: -c makes beep read its standard input and beep at each character of it; a command line "
                    "holds no such input"},
        {"beep hello", "-:1:6: \"hello\" is no option of beep"},
        {"beep -f", "-:1:6: -f needs a value"},
        {"beep -f 0", "-:1:6: -f takes a frequency above 0 and up to 20000 Hz, not \"0\""},
        {"beep -f 440Hz", "-:1:6: -f takes a frequency above 0 and up to 20000 Hz, not \"440Hz\""},
        {"beep -r 0", "-:1:6: -r takes 1 to 100 repetitions, not \"0\""},
        {"beep -l 1.5", "-:1:6: -l takes whole milliseconds up to 320000, not \"1.5\""},
        {"beep -f 440 'x", "-:1:13: this ' is never closed"},
        {"beep -f \"440", "-:1:9: this \" is never closed"},
        {"beep -n -r 100 -d 3100", "-:1:6: the note with its repetitions and delays lasts longer than 320 s"},
        {"beep -l 0", "-:1:1: the command lines sound no note"},
    };
    // The length limit counts repetitions and delays together: in the case with -r 100 -d 3100,
    // 100 default notes of 200 ms and 99 delays of 3100 ms make 326.9 s, over the 320 s allowed.
    // The column is that of the -n which begins the note.
    ExpectRefusals("beep", cases);
    // Checked after all the cases, so one command run by any of them would be enough to fail here.
    EXPECT_FALSE(std::filesystem::exists(made));
}

TEST(MldBeep, ExportIsOneCommandLine) {
    TempDirectory directory;
    const MldRun run =
        ExportedSong(directory, "SONG.MLD", ";Two\r\nTONE 440 25\r\nTONE 494 25\r\nWAIT 50\r\nTONE 880 50\r\n", "beep");
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Err, "");
    // Each note after the first opens with -n, and a WAIT becomes the -D of the note before it, 50
    // hundredths giving -D 500. The 494 is written as the exact pitch 493.88, which rounds back to
    // 494 on import. The song's ;Two comment is not carried over.
    EXPECT_EQ(run.Out, "beep -f 440 -l 250 -n -f 493.88 -l 250 -D 500 -n -f 880 -l 500\n");
    // A song that begins with a pause begins with a note of no length.
    const MldRun late = ExportedSong(directory, "LATE.MLD", "WAIT 20\r\nTONE 440 10\r\n", "beep");
    // A delay can only follow a note, so the opening pause needs a silent one to hang on.
    EXPECT_EQ(late.Out, "beep -l 0 -D 200 -n -f 440 -l 100\n");
    // The silent note vanishes again on import and leaves just WAIT 20. The first line names the
    // input, as the command line holds no title.
    EXPECT_EQ(RunMldCommand({"import", "-"}, late.Out).Out, CrLfLines({";standard input", "WAIT 20", "TONE 440 10"}));

    // mld play reads command lines as import does.
    EXPECT_EQ(PlayedText(run.Out), RunMldCommand({"import", "-"}, run.Out).Out);
}

TEST(MldBeep, ExampleSongsComeBack) { ExpectExampleSongsComeBack("beep"); }

}  // namespace
