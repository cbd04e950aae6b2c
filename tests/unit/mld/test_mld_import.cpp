#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/mld/mld_run.h"
#include "tests/unit/temp_directory.h"

namespace {

std::string Lines(const std::vector<std::string>& lines) {
    std::string song;
    for (const std::string& line : lines) song += line + "\r\n";
    return song;
}

std::vector<std::string> Repeated(const std::string& line, int times) { return std::vector<std::string>(times, line); }

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string Concatenated(const std::vector<std::string>& pieces) {
    std::string text;
    for (const std::string& piece : pieces) text += piece;
    return text;
}

struct ImportCase {
    std::string Input;
    std::vector<std::string> Song;  // the lines after the name's comment
};

void ExpectImports(const char* format, const std::vector<ImportCase>& cases, const std::string& name) {
    for (const ImportCase& c : cases) {
        const MldRun run = RunMldCommand({"import", "--from", format, "-"}, c.Input);
        EXPECT_EQ(run.Code, 0) << c.Input << "\n" << run.Err;
        EXPECT_EQ(run.Err, "") << c.Input;
        EXPECT_EQ(run.Out, Lines(Joined({";" + name}, c.Song))) << c.Input;
    }
}

TEST(MldImport, RingToneText) {
    // d=4, o=6, b=63 unless the defaults say otherwise; a5 is 880 Hz; a quarter at b=100 is 60.
    ExpectImports("rtttl",
                  {
                      {"t::c", {"TONE 1047 95"}},
                      {"t:b=100,o=5,d=8,d=4:a", {"TONE 880 60"}},  // any order, the last of a repeated one
                      {" t : d = 4 , o = 5 , b = 100 : a , 8b , p ,", {"TONE 880 60", "TONE 988 30", "WAIT 60"}},
                      // A note struck again gives a hundredth to a WAIT so that it is heard again.
                      {"t:d=4,o=5,b=100:a.5,a5.,8a.", {"TONE 880 89", "WAIT 1", "TONE 880 89", "WAIT 1", "TONE 880 45"}},
                      {"t:d=4,o=5,b=100:c#,h,e#,B,8G#", {"TONE 554 60", "TONE 988 60", "TONE 698 60", "TONE 988 60", "TONE 831 30"}},
                      {"t:d=4,o=5,b=100:a4,a5,a6,a7,c4,b7,a3,a1",
                       {"TONE 440 60", "TONE 880 60", "TONE 1760 60", "TONE 3520 60", "TONE 262 60", "TONE 3951 60",
                        "TONE 220 60", "TONE 55 60"}},
                      // Eighths at b=63 last 47.62 hundredths: the rounding is carried on, each onset
                      // at its time (0, 48, 95, 190).
                      {"t:d=8,o=5,b=63:a,a,a,p,a",
                       {"TONE 880 47", "WAIT 1", "TONE 880 46", "WAIT 1", "TONE 880 48", "WAIT 47", "TONE 880 48"}},
                      // Longer than a TONE or a WAIT holds: continued in the next lines; pauses together.
                      {"t:d=1,o=5,b=10:a", Joined(Repeated("TONE 880 320", 7), {"TONE 880 160"})},
                      {"t:d=1,o=5,b=1:p,p", {"WAIT 32000", "WAIT 16000"}},
                      {"t:d=32,o=5,b=900:a", {"TONE 880 1"}},
                      // 1108.73 Hz rounds to 1109, which the speaker sounds a hertz higher than the
                      // exact frequency; 1108 sounds as the exact one does.
                      {"t:d=4,o=6,b=100:c#", {"TONE 1108 60"}},
                  },
                  "t");
}

TEST(MldImport, PlayStrings) {
    // Octave 4 by default (its A at 880 Hz), a quarter at T120 is 50, and 7/8 of it sounds.
    ExpectImports("play",
                  {
                      {"A", {"TONE 880 44", "WAIT 6"}},
                      {"MS A MF MB", {"TONE 880 38", "WAIT 12"}},
                      {"ML C C# C+ D- E- B",
                       {"TONE 523 50", "TONE 554 49", "WAIT 1", "TONE 554 49", "WAIT 1", "TONE 554 50", "TONE 622 50",
                        "TONE 988 50"}},
                      {"ML C8 C4. C8..", {"TONE 523 24", "WAIT 1", "TONE 523 74", "WAIT 1", "TONE 523 56"}},
                      {"ml l8 c l16 c", {"TONE 523 24", "WAIT 1", "TONE 523 13"}},
                      {"ML O3 C O6 > C < C", {"TONE 262 50", "TONE 2093 50", "TONE 1047 50"}},
                      {"ML T32 A T255 L64 A", {"TONE 880 187", "WAIT 1", "TONE 880 1"}},
                      {"ML N0 N46 N84 N13", {"WAIT 50", "TONE 440 50", "TONE 3951 50", "TONE 65 50"}},
                      {"ML P4 P8. A", {"WAIT 88", "TONE 880 50"}},
                      {"MN T60 L2 A", {"TONE 880 175", "WAIT 25"}},
                      {"PLAY \"ML A\"", {"TONE 880 50"}},
                      {"  ml  t 32  l 1  a  ", {"TONE 880 320", "TONE 880 320", "TONE 880 110"}},
                      {"T32" + Concatenated(Repeated("P1", 43)), {"WAIT 32000", "WAIT 250"}},
                  },
                  "standard input");
}

TEST(MldImport, NotesOutOfRangeMoveByOctavesWithAWarning) {
    const MldRun rtttl = RunMldCommand({"import", "-"}, "low:d=4,o=5,b=100:a0,c1,a8,b9\n");
    EXPECT_EQ(rtttl.Code, 0);
    EXPECT_EQ(rtttl.Out, Lines({";low", "TONE 55 60", "TONE 65 60", "TONE 3520 60", "TONE 3951 60"}));
    // Several of a kind in one line.
    EXPECT_EQ(rtttl.Err, "mld: -: warning: 4 notes outside 45 to 4050 Hz moved into it by whole octaves, the first at "
                         "line 1, column 19\n");
    struct Case {
        std::string Tune;
        std::string Warning;
    };
    const Case cases[] = {
        {"low:d=4,o=5,b=100:c5,b9\n", "-:1:22: warning: note b9 (15804.27 Hz) is outside 45 to 4050 Hz, moved down 2 "
                                      "octaves to 3951 Hz"},
        {"low:d=4,o=5,b=100:a8\n", "-:1:19: warning: note a8 (7040.00 Hz) is outside 45 to 4050 Hz, moved down 1 "
                                   "octave to 3520 Hz"},
        {"ML O0 C\n", "-:1:7: warning: note O0 C (32.70 Hz) is outside 45 to 4050 Hz, moved up 1 octave to 65 Hz"},
        // The note as written, without the blanks after it; a tab in it shows as a blank.
        {"ML O0 C\t8\tO1 D\n",
         "-:1:7: warning: note O0 C 8 (32.70 Hz) is outside 45 to 4050 Hz, moved up 1 octave to 65 Hz"},
    };
    for (const Case& c : cases) EXPECT_EQ(RunMldCommand({"import", "-"}, c.Tune).Err, "mld: " + c.Warning + "\n");
    EXPECT_EQ(RunMldCommand({"import", "-"}, "ML O0 C\n").Out, Lines({";standard input", "TONE 65 50"}));
}

TEST(MldImport, SeveralTunesAndTheirNames) {
    TempDirectory directory;
    directory.Write("tunes.txt", "one:d=4,o=5,b=100:a\r\n\r\n:d=4,o=5,b=100:b\r\ntwo:d=4,o=5,b=100:c6\r\n");
    const MldRun rtttl = RunMldCommand({"import", directory.File("tunes.txt").string()});
    EXPECT_EQ(rtttl.Code, 0);
    EXPECT_EQ(rtttl.Out, Lines({";one", "TONE 880 60", ";tunes.txt", "TONE 988 60", ";two", "TONE 1047 60"}));

    directory.Write("march.bas", "ML A\nPLAY \"ML B\"\n");
    const MldRun play = RunMldCommand({"import", directory.File("march.bas").string()});
    EXPECT_EQ(play.Code, 0);
    EXPECT_EQ(play.Out, Lines({";march.bas", "TONE 880 50", ";march.bas (2)", "TONE 988 50"}));

    // A name that would make its comment sound keeps a blank inside the verb.
    const MldRun name = RunMldCommand({"import", "-"}, "xyz 440 10 tone:d=4,o=5,b=100:a\n");
    EXPECT_EQ(name.Out, Lines({";xyz 440 10 to ne", "TONE 880 60"}));
}

TEST(MldImport, NamesComeInTheSongsCodePageWithinALineTheEditorKeeps) {
    struct Case {
        std::string Name;
        std::string Comment;
    };
    const Case cases[] = {
        {"Sp\xC3\xA5r 3 \xE2\x82\xAC", ";Sp\x86r 3 ?"},  // UTF-8: å is 86h; the code page has no euro sign
        {"Sp\xE5r 3 \xA4", ";Sp\x86r 3 ?"},                 // not UTF-8: Latin-1
        {"\xC4\xC3(", ";\x8E?("},                         // a broken sequence: Latin-1 (Ä is 8Eh, no Ã)
        {"caf\xC3\xA9 \xCE\xB1\xCE\xB2", ";caf\x82 \xE0?"},  // é; alpha as the code page has it, no beta
        {std::string(39, 'x') + "yz", ";" + std::string(39, 'x')},
        // A blank inside the verb keeps it silent, and the line within 40 still.
        {"xyz 440 10 tone" + std::string(25, '-'), ";xyz 440 10 to ne" + std::string(23, '-')},
    };
    for (const Case& c : cases) {
        const MldRun run = RunMldCommand({"import", "-"}, c.Name + ":d=4,o=5,b=100:a\n");
        EXPECT_EQ(run.Code, 0) << c.Name;
        EXPECT_EQ(run.Out, Lines({c.Comment, "TONE 880 60"})) << c.Name;
    }
    // A file's name names its tunes the same way.
    TempDirectory directory;
    directory.Write("s\xC3\xA5ng.txt", "ML A\n");
    EXPECT_EQ(RunMldCommand({"import", directory.File("s\xC3\xA5ng.txt").string()}).Out,
              Lines({";s\x86ng.txt", "TONE 880 50"}));
}

TEST(MldImport, ASongLongerThanTheEditorKeepsIsSaid) {
    // Notes of two pitches in turn, each a TONE line, after the name's comment.
    const auto tune = [](int notes) {
        std::string text = "long:d=16,o=5,b=900:";
        for (int i = 0; i < notes; ++i) text += i % 2 ? "b," : "a,";
        return text + "\n";
    };
    const MldRun fits = RunMldCommand({"import", "-"}, tune(749));
    EXPECT_EQ(fits.Code, 0);
    EXPECT_EQ(fits.Err, "");
    const MldRun cut = RunMldCommand({"import", "-"}, tune(750));
    EXPECT_EQ(cut.Code, 0);
    EXPECT_EQ(cut.Err, "mld: -: warning: the song has 751 lines; melodium's editor keeps the first 750 (melodium and "
                       "mld play it whole)\n");
    TempDirectory directory;
    const MldRun split = RunMldCommand({"import", "--split", directory.Path.string(), "-"}, tune(749) + tune(1000));
    EXPECT_EQ(split.Code, 0);
    EXPECT_EQ(split.Err, "mld: " + directory.File("LONG1.MLD").string() +
                             ": warning: the song has 1,001 lines; melodium's editor keeps the first 750 (melodium and "
                             "mld play it whole)\n");
}

// Not one error a line: one message naming the formats.
TEST(MldImport, AFileOfAnotherKindIsNoTuneFile) {
    const std::string wav = std::string("RIFF\x24\x08\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0", 24) + "\x1f\n\x1f\r\x1f\n";
    const std::string abc = "X:1\nT:Sunrise\nM:4/4\nK:C\nCDEF GABc|\n";
    for (const std::string& input : {wav, abc, std::string("Hello, world\nCDE\n")}) {
        const MldRun run = RunMldCommand({"import", "-"}, input);
        EXPECT_EQ(run.Code, 1) << input;
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, "mld: -: not a tune file mld reads (its formats: midi, ansi, rtttl, grub, beep, ton, play)\n") << input;
    }
    // Named, it is read as that format.
    EXPECT_TRUE(RunMldCommand({"import", "--from", "play", "-"}, abc).Err.starts_with("mld: -:1:1: unknown command \"X\"\n"));
}

TEST(MldImport, BadInputNamesLineAndColumnAndWritesNothingOfThatTune) {
    struct Case {
        const char* Format;
        std::string Input;
        std::string Message;
    };
    const Case cases[] = {
        {"rtttl", "t", "1:1: \"name:defaults:notes\" expected"},
        {"rtttl", "t:d=4", "1:6: a second \":\" expected after the defaults"},
        {"rtttl", "t:x=4:c", "1:3: unknown default \"x\" (d, o or b)"},
        {"rtttl", "t:d 4:c", "1:5: \"=\" expected after the default's letter"},
        {"rtttl", "t:d=:c", "1:5: a number expected after \"=\""},
        {"rtttl", "t:d=3:c", "1:5: duration 3 is not 1, 2, 4, 8, 16, 32 or 64"},
        {"rtttl", "t:o=10:c", "1:5: octave 10 is not 0 to 9"},
        {"rtttl", "t:b=0:c", "1:5: tempo 0 is not 1 to 900 beats a minute"},
        {"rtttl", "t:d=4 o=5:c", "1:7: \",\" expected after the default d of column 3"},
        {"rtttl", "t::c,x", "1:6: unknown note \"x\""},
        {"rtttl", "t::c,3c", "1:6: duration 3 is not 1, 2, 4, 8, 16, 32 or 64"},
        {"rtttl", "t::c.6.", "1:7: a note has at most one dot"},
        {"rtttl", "t::c#6x", "1:7: unexpected \"x\" in a note"},
        {"rtttl", "t::p#", "1:5: a pause cannot be sharp"},
        {"rtttl", "t::c66", "1:5: octave 66 is not 0 to 9"},
        {"rtttl", "t::8", "1:5: a note letter expected"},
        {"rtttl", "t::", "1:4: the tune has no notes"},
        {"play", "CX", "1:2: unknown command \"X\""},
        {"play", "C;", "1:2: unknown command \";\""},
        {"play", "L", "1:2: L needs a number"},
        {"play", "L65", "1:2: L 65 is not 1 to 64"},
        {"play", "O7", "1:2: O 7 is not 0 to 6"},
        {"play", "T31", "1:2: T 31 is not 32 to 255"},
        {"play", "T 256", "1:3: T 256 is not 32 to 255"},
        {"play", "N85", "1:2: N 85 is not 0 to 84"},
        {"play", "C65", "1:2: C 65 is not 1 to 64"},
        {"play", "P0", "1:2: P 0 is not 1 to 64"},
        {"play", "MX", "1:2: M must be followed by N, L, S, F or B"},
        {"play", "T32 L1 A" + std::string(10, '.'), "1:8: A with its dots is longer than 320 s"},  // nine make 288 s
        {"play", "L8 O2", "1:6: the tune has no notes"},
    };
    for (const Case& c : cases) {
        // The good tune after the bad one is written; the bad one not at all.
        const std::string good = std::string(c.Format) == "rtttl" ? "ok:d=4,o=5,b=100:a" : "ML A";
        const MldRun run = RunMldCommand({"import", "--from", c.Format, "-"}, c.Input + "\n" + good + "\n");
        EXPECT_EQ(run.Code, 1) << c.Input;
        EXPECT_EQ(run.Err, "mld: -:" + c.Message + "\n") << c.Input;
        const std::string name = std::string(c.Format) == "rtttl" ? ";ok" : ";standard input";
        EXPECT_EQ(run.Out, Lines({name, "TONE 880 " + std::string(c.Format[0] == 'r' ? "60" : "50")})) << c.Input;
    }
    const MldRun empty = RunMldCommand({"import", "-"}, "\r\n  \r\n");
    EXPECT_EQ(empty.Code, 1);
    EXPECT_EQ(empty.Err, "mld: -: no tune found\n");
    EXPECT_EQ(empty.Out, "");
    const MldRun missing = RunMldCommand({"import", "/nonexistent/tune.txt"});
    EXPECT_EQ(missing.Code, 1);
    EXPECT_EQ(missing.Err, "mld: /nonexistent/tune.txt: no such directory\n");
    const MldRun directory = RunMldCommand({"import", "/"});
    EXPECT_EQ(directory.Code, 1);
    EXPECT_EQ(directory.Err, "mld: /: cannot be read (not a readable file)\n");
}

}  // namespace
