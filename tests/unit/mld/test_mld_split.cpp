/*
 * Checks that import --split writes each tune of a collection as a song of its own, under a free
 * name made from the tune's, and prints the paths it wrote. Two tests run the whole command on
 * standard input; the last calls SongFileNameOf, which makes the names, directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mld/commands/tune_import.h"
#include "tests/unit/mld/mld_run.h"
#include "tests/unit/temp_directory.h"

namespace {

TEST(MldSplit, EveryTuneANewSongNamedAfterIt) {
    TempDirectory directory;
    directory.Write("BEEP.MLD", "old");
    // In lower case, yet it takes the name TUNE.MLD: the tune without a name has to become
    // TUNE1.MLD.
    directory.Write("tune.mld", "old twin");
    const std::string collection = "beep:d=4,o=5,b=100:a\r\n"
                                   "Jingle Bells 2:d=4,o=5,b=100:b\r\n"
                                   ":d=4,o=5,b=100:c\r\n";
    const std::string dir = directory.Path.string();
    const MldRun run = RunMldCommand({"import", "--split", dir, "-"}, collection);
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Out, dir + "/BEEP1.MLD\n" + dir + "/JINGLEBE.MLD\n" + dir + "/TUNE1.MLD\n");
    EXPECT_EQ(directory.Read("BEEP.MLD"), "old");
    EXPECT_EQ(directory.Read("tune.mld"), "old twin");
    // At 100 beats a minute a quarter note lasts 0.6 s, which is 60 hundredths.
    EXPECT_EQ(directory.Read("BEEP1.MLD"), ";beep\r\nTONE 880 60\r\n");
    EXPECT_EQ(directory.Read("JINGLEBE.MLD"), ";Jingle Bells 2\r\nTONE 988 60\r\n");
    EXPECT_EQ(directory.Read("TUNE1.MLD"), ";standard input\r\nTONE 523 60\r\n");
}

TEST(MldSplit, AFailedTuneIsNamedTheOthersWritten) {
    TempDirectory directory;
    const std::string dir = directory.Path.string();
    const MldRun run = RunMldCommand({"import", "--split", dir, "-"}, "a:d=4:c\nb:d=3:c\nc:d=4:e\n");
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Err, "mld: -:2:5: duration 3 is not 1, 2, 4, 8, 16, 32 or 64\n");
    EXPECT_EQ(run.Out, dir + "/A.MLD\n" + dir + "/C.MLD\n");
    // A.MLD was written by the run above, so here it is a file where a directory is wanted.
    const MldRun notADirectory = RunMldCommand({"import", "--split", dir + "/A.MLD", "-"}, "a:d=4:c\n");
    EXPECT_EQ(notADirectory.Code, 1);
    EXPECT_EQ(notADirectory.Err, "mld: " + dir + "/A.MLD: is not a directory\n");
}

TEST(MldSplit, NamesInDosFormWithinEightCharacters) {
    struct Case {
        std::string Tune;
        int Number;
        std::string File;
    };
    // Number 0 adds nothing. Others go at the end, cutting the name to stay within eight
    // characters (ABCDEF12), or are added to a number already there: tune99 and 1 make TUNE100.
    const Case cases[] = {
        {"Für Elise!", 0, "FRELISE.MLD"}, {"", 0, "TUNE.MLD"},         {"", 2, "TUNE2.MLD"},
        {"abcdefghij", 0, "ABCDEFGH.MLD"}, {"abcdefghij", 1, "ABCDEFG1.MLD"}, {"abcdefghij", 12, "ABCDEF12.MLD"},
        {"song7", 1, "SONG8.MLD"},         {"tune99", 1, "TUNE100.MLD"},    {"12345678", 1, "12345679.MLD"},
    };
    for (const Case& c : cases) EXPECT_EQ(SongFileNameOf(c.Tune, c.Number), c.File) << c.Tune << " " << c.Number;
}

}  // namespace
