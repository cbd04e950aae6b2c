#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mld/formats/tune_formats.h"
#include "tests/unit/mld/midi_bytes.h"
#include "tests/unit/mld/mld_run.h"
#include "tests/unit/mld/tune_cases.h"
#include "tests/unit/temp_directory.h"

namespace {

// Time 1 ms, Stacato 0, Octave 4 and Pitch 523.50 (C of octave 5) at first: a in octave 4 is
// 523.50 / 2 times 2 to the power 9/12, 440.2 Hz.
TEST(MldTon, ToneFilesAsTheBoardPlaysThem) {
    const TuneCase cases[] = {
        {":x\nTime 200\na 5\n", {"TONE 440 100"}},
        {"a 100", {"TONE 440 10"}},
        // Lower case naturals, upper case sharps, an octave digit.
        {"Time 10\nc 10\nC 10\nd5 10\nA3 10\n", {"TONE 262 10", "TONE 277 10", "TONE 588 10", "TONE 233 10"}},
        {"t 10\n440 10\n0 5\nr 5\n880.5 10\n", {"TONE 440 10", "WAIT 10", "TONE 881 10"}},
        // The sound-off comes at the end of each note, within its length.
        {"t 100\ns 20\na 2\nb 1\nrest 1\n", {"TONE 440 18", "WAIT 2", "TONE 494 8", "WAIT 12"}},
        {"t 10\ns 200\na 10\nb 30\n", {"WAIT 10", "TONE 494 10", "WAIT 20"}},
        // Without one, a tone of the frequency already sounding goes on: one note.
        {"t 200\na 5\n440 5\nRest 5\na 5\n", {"TONE 440 200", "WAIT 100", "TONE 440 100"}},
        {"o 3\nc 100\nOctave +2\nc 100\no -1\nc 100\n", {"TONE 131 10", "TONE 524 10", "TONE 262 10"}},
        {"pitch 440\nc5 100\np +10\nc5 100\np -20.5\nc5 100\np -.5\nc5 100\n",
         {"TONE 440 10", "TONE 450 10", "TONE 430 10", "TONE 429 10"}},
        // One letter is enough, in any case; the first letter decides.
        {"TIME 10\nTempo 10\nr 1\nS 0\nO 4\nOCT 4\nP 523.5\na 10\nQ", {"WAIT 1", "TONE 440 10"}},
        // Comments: a line that begins with no letter or digit (a blank too), and what follows a
        // command's numbers.
        {" a 5 is a comment\n;x\n:y\n#z\n\nt 10\na 10 the A, for ten units\n", {"TONE 440 10"}},
        {"t 10\na 10\nquit\nb 10\n", {"TONE 440 10"}},
        // Visual text is a comment at its place, kept silent; a backslash at its end (blanks may
        // follow) goes on with the next Visual text, tones between them or not.
        {"Visual Hello, \\\nVisual world\nt 10\nr 10\nv\tNow\na 10\nVisual xyz 440 10 tone\n",
         {";Hello, world", "WAIT 10", ";Now", "TONE 440 10", ";xyz 440 10 to ne"}},
        {"s 50\nv  Ma\\\ne4 500\nv  ry \\ \nd4 100\nv\nv  lamb\n", {";Mary ", "TONE 330 45", "WAIT 5", "TONE 294 5",
                                                                   "WAIT 5", ";lamb"}},
    };
    ExpectSongs({"--from", "ton"}, cases);
}

TEST(MldTon, BadLinesNameTheirPlace) {
    const std::pair<std::string, std::string> cases[] = {
        {"t 10\nx 5\n", "-:2:1: unknown command \"x\" (Time, Rest, Stacato, Octave, Pitch, Visual, Quit, a note or a "
                        "frequency)"},
        {"a5\n", "-:1:1: \"a5\" needs blanks and a number after it"},
        {"a x\n", "-:1:3: a length in units expected after the tone"},
        {"ab 5\n", "-:1:1: unknown note \"ab\" (a letter and an octave digit)"},
        {"440x 5\n", "-:1:1: a frequency in Hz expected"},
        {"100000.01 5\n", "-:1:1: a frequency above 100000 Hz"},
        {"t 0\n", "-:1:1: a time unit of 0 ms"},
        {"t x\n", "-:1:3: a number of milliseconds expected"},
        {"o 10\n", "-:1:1: octave 10 is not 0 to 9"},
        {"o -5\n", "-:1:1: octave -1 is not 0 to 9"},
        {"p -600\n", "-:1:1: the pitch would be 0 Hz or less"},
        {"p 99999\np +2\n", "-:2:1: the pitch would be above 100000 Hz"},
        {"t 1000\na 321\n", "-:2:3: the tone is longer than 320 s"},
        {"t 10\nr 10\n", "-: the tone file sounds no note"},
    };
    ExpectRefusals("ton", cases);
}

// Each format by what is sure of it; what imported before still does, and a file two formats read
// is refused, naming them.
TEST(MldTon, RecognitionOfTheFormats) {
    const std::pair<std::string, std::string> cases[] = {
        {"T150 L8 O3 CDEC CDEC EFG4", "play"},
        {"ML C C# C+ D- E- B", "play"},
        {"  ml  t 32  l 1  a  ", "play"},
        {"PLAY \"ML A\"", "play"},
        {"play cde", "play"},
        {"A", "play"},
        {"TONE 440 10\r\n", ""},  // a song's line: no tune file
        {"440 5 880\n", "grub"},
        {": frequencies alone\n440 500\n880 250 the A\n", "ton"},
        {"Beep Beep:d=8,o=5,b=63:a,a#,a,p", "rtttl"},
        {"\x1b[MFT120O3L8MLCD\x0e", "ansi"},
        {MidiHeader(0, 1, 480) + MidiTrack(Bytes({0x00, 0x90, 60, 90, 0x60, 60, 0})), "midi"},
        {":x\nTime 200\na 5\n", "ton"},
        {"a 5\nTime 200\n", "ton"},
        {": Song: with: colons\nt 10\nc 10\n", "ton"},
        {"480 440 1 0 1\n", "grub"},
        {"# tunes\nGRUB_INIT_TUNE=\"480 440 1\"\n", "grub"},
        {"play 480 440 1", "grub"},
        {"play /boot/grub/tune", "grub"},
        {"beep -f 440", "beep"},
        {"$ beep -f 440 | cat", "beep"},
        {"c 40\nd 40\n", "several formats"},
    };
    for (const auto& [input, format] : cases) {
        const TuneFormat* recognised = RecogniseTuneFormat(input);
        EXPECT_EQ(recognised == nullptr ? "" : recognised->Name, format) << input;
    }

    const MldRun refused = RunMldCommand({"import", "-"}, "c 40\nd 40\n");
    EXPECT_EQ(refused.Code, 1);
    EXPECT_EQ(refused.Err, "mld: -: this reads as ton and as play: --from names the format it is in\n");
    EXPECT_EQ(refused.Out, "");
    EXPECT_EQ(RunMldCommand({"import", "--from", "ton", "-"}, "c 40\nd 40\n").Out,
              CrLfLines({";standard input", "TONE 262 4", "TONE 294 4"}));
    EXPECT_EQ(RunMldCommand({"import", "--from", "play", "-"}, "c 40\nd 40\n").Code, 0);
}

TEST(MldTon, ExportPlaysTheSongInWholeUnits) {
    TempDirectory directory;
    const MldRun run = ExportedSong(directory, "SONG.MLD",
                                    ";Bells\r\nTONE 440 12\r\nTONE 466 24\r\nWAIT 36\r\nTONE 4000 12\r\n", "ton");
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Out, ": Bells\nTime 120\nPitch 523.25\na4 1\nA4 2\nRest 3\nb7 1\n");

    // mld play shows the tone file's text as the song reaches it.
    EXPECT_EQ(PlayedText("Visual Here it comes\nt 10\na 10\n"),
              CrLfLines({";standard input", ";Here it comes", "TONE 440 10"}));
}

TEST(MldTon, ExampleSongsComeBack) { ExpectExampleSongsComeBack("ton"); }

}  // namespace
