#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "mld/commands/play_input.h"
#include "mld/commands/song_play.h"
#include "tests/unit/mld/mld_run.h"
#include "tests/unit/temp_directory.h"

namespace {

std::string FormatName(const PlayFormat& format) {
    if (format.Unknown) return "unknown";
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
        // A line whose first word is a verb with a number is meant for the player, even when it
        // does nothing; the verb inside a word, or followed by something else, is not.
        {"TONE 30 10\r\n", "song"},
        {"WAIT 0\r\n", "song"},
        {"  tone 440 10\r\n", "song"},
        {"Plain text\r\nWait\r\n", "song"},
        {"Tone: a poem\r\n", "unknown"},
        {"Waiting 4 you\r\n", "unknown"},
        {"Milestone:d=4,o=5,b=100:c,d\r\n", "rtttl"},
        {" ;not at the line's start\r\n", "unknown"},
        // Read as the player reads: the data ends at a Ctrl-Z, a line keeps 255 characters.
        {"T120 CDE\r\n\x1a\r\nTONE 440 10\r\n", "play"},
        {"TONE 440 10" + std::string(300, ' ') + "\r\n", "song"},
        // A tune format's signature wins over the song's marks.
        {"Scale:d=8,o=5,b=100:c,d,e\r\n", "rtttl"},
        {"Wait:d=4,o=5,b=100:c\r\nTONE 440 10\r\n", "rtttl"},
        // a song's own first line is never a tune's signature
        {";Page: the sysop: now\r\nTONE 440 10\r\n", "song"},
        {"\r\nTONE 440 10 ;a:b:c\r\n", "song"},
        {"T120 O4 L8 CDE\r\n", "play"},
        {"", "play"},
        // What no format reads, and no song.
        {std::string("RIFF\x24\x08\0\0WAVEfmt ", 16), "unknown"},
        {"X:1\nT:Sunrise\nK:C\nCDEF GABc|\n", "unknown"},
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
    directory.Write("sunrise.wav", std::string("RIFF\x24\x08\0\0WAVEfmt \x1f\n\x1f\n", 20));
    const std::string wav = directory.File("sunrise.wav").string();
    std::istringstream standardInput("T240 C");
    MldResult<std::vector<PlayableSong>> list =
        ReadPlayList({a, missing, tunes, wav, "-", a}, std::nullopt, standardInput);
    EXPECT_TRUE(list.Failed);
    ASSERT_EQ(list.Messages.size(), 3u);
    EXPECT_EQ(list.Messages[0], missing + ": no such file");
    EXPECT_TRUE(list.Messages[1].starts_with(tunes + ":2:")) << list.Messages[1];
    EXPECT_EQ(list.Messages[2], wav + ": not a song or a tune file mld reads (its formats: song, midi, ansi, rtttl, grub, beep, ton, play)");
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

// The song's code page as the locale writes it; a control character, or one the locale cannot
// show, as "?".
TEST(MldPlay, CommentsAreWrittenInTheLocalesEncoding) {
    TempDirectory directory;
    directory.Write("A.MLD", ";caf\x82 \xE0 \x1b[2J\r\n");
    const std::string song = directory.File("A.MLD").string();
    const auto kept = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    const std::optional<std::string> sound = kept("MELODIUM_SOUND"), locale = kept("LC_ALL");
    setenv("MELODIUM_SOUND", "none", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(RunMldCommand({"play", song}).Out, "caf\xC3\xA9 \xCE\xB1 ?[2J\n");
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(RunMldCommand({"play", song}).Out, "caf? ? ?[2J\n");
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    };
    restore("MELODIUM_SOUND", sound);
    restore("LC_ALL", locale);
}

}  // namespace
