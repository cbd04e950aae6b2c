#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mld/formats/whole_units.h"
#include "tests/unit/mld/mld_run.h"
#include "tests/unit/mld/tune_cases.h"
#include "tests/unit/temp_directory.h"

namespace {

// A beat lasts 60/tempo seconds: at 480 a minute, 12.5 hundredths; the rounding is carried.
TEST(MldGrub, TunesAsTheLoaderPlaysThem) {
    const TuneCase cases[] = {
        {"480 440 1 0 1 880 2", {"TONE 440 13", "WAIT 12", "TONE 880 25"}},
        {"GRUB_INIT_TUNE=\"480 440 1 0 1 880 2\"", {"TONE 440 13", "WAIT 12", "TONE 880 25"}},
        {"GRUB_INIT_TUNE='600 440 2'", {"TONE 440 20"}},
        {"GRUB_INIT_TUNE=600 440 2 # unquoted, as the shell takes a word", {"TONE 440 20"}},
        {"\tGRUB_INIT_TUNE=\"600 440 2\"  # the loader's setting", {"TONE 440 20"}},
        {"  play 600 440 2 0 1 523 1", {"TONE 440 20", "WAIT 10", "TONE 523 10"}},
        {"60 440 1", {"TONE 440 100"}},
        {"1750 523 1 392 1", {"TONE 523 3", "TONE 392 4"}},
        // A duration of 0 plays nothing; a note longer than a TONE line holds goes on.
        {"600 440 0 880 1", {"TONE 880 10"}},
        {"60 440 5", {"TONE 440 320", "TONE 440 180"}},
        {"6000 440 1 0 3200", {"TONE 440 1", "WAIT 3200"}},
    };
    ExpectSongs({}, cases);
}

TEST(MldGrub, BadTunesNameTheirColumn) {
    const std::pair<std::string, std::string> cases[] = {
        {"play /boot/grub/tune.pf", "-:1:6: play FILE plays the boot loader's own tune file, which mld does not read; it "
                                    "reads the tune written as numbers (play 480 440 1)"},
        {"0 440 1", "-:1:1: a tempo of 0 beats a minute plays nothing"},
        {"480 440 x", "-:1:9: a whole number expected, not \"x\""},
        {"480 440.5 1", "-:1:8: unexpected \".\" in a number"},
        {"GRUB_INIT_TUNE=\"480 440 1", "-:1:16: the quote is not closed"},
        {"GRUB_INIT_TUNE=\"480 440 1\" x", "-:1:28: unexpected \"x\" after the closing quote"},
        {"GRUB_INIT_TUNE=\"\"", "-:1:17: a tempo and pairs of a pitch and a duration expected"},
        {"1 440 6", "-:1:3: 6 beats at a tempo of 1 last longer than 320 s"},
        {"480 0 1 440 0", "-:1:1: the tune sounds no note"},
    };
    ExpectRefusals("grub", cases);
    // The play FILE form is recognised, to say why it is not read.
    EXPECT_TRUE(RunMldCommand({"import", "-"}, "play (hd0,1)/tune\n").Err.starts_with("mld: -:1:6: play FILE"));
    const MldRun odd = RunMldCommand({"import", "-"}, "480 440 1 880");
    EXPECT_EQ(odd.Code, 0);
    EXPECT_EQ(odd.Err, "mld: -:1:11: warning: pitch 880 has no duration; left out\n");
}

// A list of tunes, one a line with comments between, is one song a tune; a file of the loader's
// settings is read only when asked for, and never replaced by an export.
TEST(MldGrub, ListsAndTheLoadersSettings) {
    TempDirectory directory;
    const std::string list = "# two tunes\r\n600 660 1 0 1 660 1\r\n\r\n# and one more\r\nGRUB_INIT_TUNE=\"600 440 1\"\r\n";
    const MldRun run = RunMldCommand({"import", "-"}, list);
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Out, CrLfLines({";standard input", "TONE 660 10", "WAIT 10", "TONE 660 10", ";standard input (2)",
                                  "TONE 440 10"}));
    const std::string dir = directory.Path.string();
    const MldRun split = RunMldCommand({"import", "--split", dir, "-"}, list);
    EXPECT_EQ(split.Code, 0) << split.Err;
    EXPECT_EQ(split.Out, dir + "/TUNE.MLD\n" + dir + "/TUNE1.MLD\n");
    EXPECT_EQ(directory.Read("TUNE1.MLD"), CrLfLines({";standard input (2)", "TONE 440 10"}));

    const std::string settings = "GRUB_DEFAULT=0\nGRUB_TIMEOUT=5\n# Uncomment to get a beep at start\n"
                                 "GRUB_INIT_TUNE=\"480 440 1\"\n";
    directory.Write("grub", settings);
    const std::string grub = directory.File("grub").string();
    EXPECT_NE(RunMldCommand({"import", grub}).Code, 0);
    const MldRun asked = RunMldCommand({"import", "--from", "grub", grub});
    EXPECT_EQ(asked.Code, 0) << asked.Err;
    EXPECT_EQ(asked.Out, CrLfLines({";grub", "TONE 440 13"}));
    directory.Write("SONG.MLD", "TONE 440 10\r\n");
    const MldRun exported = RunMldCommand({"export", "--to", "grub", directory.File("SONG.MLD").string(), grub});
    EXPECT_EQ(exported.Code, 1);
    EXPECT_EQ(directory.Read("grub"), settings);

    // mld play reads the list as import does.
    EXPECT_EQ(PlayedText(list), run.Out);
}

// The smallest tempo whose beat measures every length: 12, 24 and 36 hundredths are 1, 2 and 3
// beats at 500 a minute; 7 and 13 need a beat of a hundredth, 6000 a minute.
TEST(MldGrub, ExportAtTheSmallestExactTempo) {
    TempDirectory directory;
    const MldRun run =
        ExportedSong(directory, "SONG.MLD", ";Bells\r\nTONE 440 12\r\nTONE 494 24\r\nWAIT 36\r\nTONE 440 12\r\n", "grub");
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Out, "GRUB_INIT_TUNE=\"500 440 1 494 2 0 3 440 1\"\n");
    EXPECT_EQ(run.Err, "mld: " + directory.File("SONG.MLD").string() +
                           ": warning: the boot loader plays the tune before its menu, and the machine waits the 0.8 s "
                           "it lasts to boot\n");
    EXPECT_EQ(ExportedSong(directory, "ODD.MLD", "TONE 440 7\r\nTONE 494 13\r\n", "grub").Out,
              "GRUB_INIT_TUNE=\"6000 440 7 494 13\"\n");
}

// Lengths counted in whole units carry their rounding: no boundary moves by half a unit or more,
// silences in a row are one, and what rounds to nothing is left out.
TEST(MldGrub, LengthsInWholeUnitsCarryTheirRounding) {
    const auto event = [](double hz, double hundredths) {
        return TuneEvent{.Hz = hz, .Hundredths = hundredths, .Note = ""};
    };
    const Tune tune{"", {event(440, 3.33), event(0, 3.33), event(0, 1.34), event(494, 3.14), event(523, 0.3),
                         event(440, 1.56)}};
    const std::vector<WholeEvent> units = WholeUnits(tune, 1);
    const double expected[][2] = {{440, 3}, {0, 5}, {494, 3}, {440, 2}};
    ASSERT_EQ(units.size(), std::size(expected));
    for (std::size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i].Hz, expected[i][0]) << i;
        EXPECT_EQ(static_cast<double>(units[i].Units), expected[i][1]) << i;
    }
    EXPECT_EQ(CommonUnits(units), 1);
    EXPECT_EQ(CommonUnits(WholeUnits(Tune{"", {event(440, 1.2), event(0, 2.4)}}, 0.1)), 12);
}

TEST(MldGrub, ExampleSongsComeBack) { ExpectExampleSongsComeBack("grub"); }

}  // namespace
