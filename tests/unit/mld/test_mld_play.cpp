#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "mld/commands/play_input.h"
#include "mld/commands/song_play.h"
#include "tests/unit/temp_directory.h"

namespace {

std::string FormatName(const PlayFormat& format) {
    return format.Tune == nullptr ? "song" : std::string(format.Tune->Name);
}

TEST(MldPlay, RecognisesSongsAndTuneFiles) {
    struct Case {
        std::string Input;
        std::string Format;
    };
    const Case cases[] = {
        {";Knock knock\r\nTONE 536 8\r\nWAIT 20\r\n", "song"},
        {"tone 440 10\n", "song"},
        {"WAIT 20", "song"},
        {"Hello\rWAIT 20\r", "song"},
        {";only a comment\r\n", "song"},
        {"TONE 440 10 ;comment\r\n", "song"},
        // A line the player would not sound or keep is no mark of a song.
        {"TONE 30 10\r\n", "play"},
        {"WAIT 0\r\n", "play"},
        {" ;not at the line's start\r\n", "play"},
        {"  TONE 440 10\r\n", "play"},
        // Read as the player reads: the data ends at a Ctrl-Z, a line keeps 255 characters.
        {"T120 CDE\r\n\x1a\r\nTONE 440 10\r\n", "play"},
        {"TONE 440" + std::string(247, ' ') + "10\r\n", "play"},
        {"TONE 440 10" + std::string(300, ' ') + "\r\n", "song"},
        // A tune format's signature wins over the song's marks.
        {"Scale:d=8,o=5,b=100:c,d,e\r\n", "rtttl"},
        {"Wait:d=4,o=5,b=100:c\r\nTONE 440 10\r\n", "rtttl"},
        // a song's own first line is never a tune's signature
        {";Page: the sysop: now\r\nTONE 440 10\r\n", "song"},
        {"\r\nTONE 440 10 ;a:b:c\r\n", "song"},
        {"T120 O4 L8 CDE\r\n", "play"},
        {"", "play"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatName(RecognisePlayFormat(c.Input)), c.Format) << c.Input;
}

TEST(MldPlay, FromNamesSongOrATuneFormat) {
    EXPECT_EQ(FormatName(*FindPlayFormat("song")), "song");
    EXPECT_EQ(FormatName(*FindPlayFormat("rtttl")), "rtttl");
    EXPECT_FALSE(FindPlayFormat("Song"));
    EXPECT_EQ(PlayFormatNames(", ", " or "), "song, midi, ansi, rtttl, grub, beep, ton or play");
}

TEST(MldPlay, TheListKeepsWhatCanBePlayedInOrder) {
    TempDirectory directory;
    directory.Write("A.MLD", ";a\r\nTONE 440 10\r\n");
    directory.Write("tunes.txt", "Two:d=4,o=5,b=100:a\nbad:d=4,o=5,b=100:q\n");
    const std::string a = directory.File("A.MLD").string(), tunes = directory.File("tunes.txt").string(),
                      missing = directory.File("NONE.MLD").string();
    std::istringstream standardInput("T240 C");
    MldResult<std::vector<PlayableSong>> list = ReadPlayList({a, missing, tunes, "-", a}, std::nullopt, standardInput);
    EXPECT_TRUE(list.Failed);
    ASSERT_EQ(list.Messages.size(), 2u);
    EXPECT_EQ(list.Messages[0], missing + ": no such file");
    EXPECT_TRUE(list.Messages[1].starts_with(tunes + ":2:")) << list.Messages[1];
    std::vector<std::string> names, texts;
    for (const PlayableSong& song : list.Output) {
        names.push_back(song.Name);
        texts.push_back(song.Text);
    }
    EXPECT_EQ(names, (std::vector<std::string>{a, tunes, "-", a}));
    // The song as it is; of the tune file, the tune that could be read.
    EXPECT_EQ(texts[0], ";a\r\nTONE 440 10\r\n");
    EXPECT_EQ(texts[1], ";Two\r\nTONE 880 60\r\n");
    EXPECT_EQ(texts[2], ";standard input\r\nTONE 523 22\r\nWAIT 3\r\n");

    // --from decides: a song read as a tune file is no tune.
    std::istringstream none;
    list = ReadPlayList({a}, FindPlayFormat("play"), none);
    EXPECT_TRUE(list.Failed);
    EXPECT_TRUE(list.Output.empty());
}

}  // namespace
