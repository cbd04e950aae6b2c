#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/unit/editor/editor_fixture.h"

namespace {

constexpr uint8_t Shortened = 17;

class EditorSaving : public EditorFixture {
protected:
    // Alt-S, then Alt-X; the message row as it stood when the editor was left.
    void SaveAndLeave(const std::function<void()>& before = {}, std::string_view name = "SONG.MLD") {
        Extended(AltScan::S);
        Extended(AltScan::X);
        EXPECT_FALSE(Edit(before, name));
    }
    void ExpectMessage(std::string_view text, uint8_t colour) const {
        ExpectCells(1, 3, text, colour);
        ExpectBlank(static_cast<int>(text.size()) + 1, 60, 3);
    }
};

TEST_F(EditorSaving, AltSSavesWithItsTwoMessagesAndTheCursorBackOnItsCell) {
    SaveAndLeave({}, "NEW.MLD");
    ExpectMessage("\"NEW.MLD\" saved.", 11);
    EXPECT_EQ(directory.Read("NEW.MLD"), ";A new song by you\r\n");
    ExpectCursorOn(1, 19);
}

TEST_F(EditorSaving, AReadOnlyFileIsReportedAndKeptAsItWas) {
    WriteSong({"TONE 440 10"});
    std::filesystem::permissions(directory.File("SONG.MLD"), std::filesystem::perms::owner_read);
    Typed("x");
    SaveAndLeave();
    ExpectMessage("\"SONG.MLD\" not saved: read-only.", 12);
    EXPECT_EQ(directory.Read("SONG.MLD"), Lines({"TONE 440 10"}));
    EXPECT_EQ(LineAt(1), "TONE 440 10x");  // the buffer stays as it is
    ExpectCursorOn(1, 13);
}

TEST_F(EditorSaving, AMissingDirectoryIsReported) {
    SaveAndLeave({}, "C:\\NODIR\\NEW.MLD");
    ExpectMessage("\"C:\\NODIR\\NEW.MLD\" not saved: no such directory.", 12);
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

TEST_F(EditorSaving, AWriteThatFailsPartWayLeavesTheOldFileAndSaysWhy) {
    std::vector<std::string> song(750, std::string(40, 'n'));
    WriteSong({"TONE 440 10"});
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Files may grow to 4 KB here; a longer write fails with "file too large".
        close(pipeEnds[0]);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        Extended(AltScan::S);
        Extended(AltScan::X);
        Edit([&] {
            for (int16_t n = 1; n <= 750; ++n) LineAt(n) = std::string_view(song[n - 1]);
        });
        std::string row;
        for (int column = 1; column <= 57; ++column) row += static_cast<char>(host.AttrAt(column, 3) == 12 ? host.CharAt(column, 3) : '?');
        const auto written = write(pipeEnds[1], row.data(), row.size());
        _exit(written == static_cast<ssize_t>(row.size()) ? 0 : 1);
    }
    close(pipeEnds[1]);
    char got[64] = {};
    const auto length = read(pipeEnds[0], got, sizeof got);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string message = "\"SONG.MLD\" not saved: file too large.";
    EXPECT_EQ(std::string(got, static_cast<std::size_t>(std::max<ssize_t>(length, 0))).substr(0, message.size()), message);
    EXPECT_EQ(directory.Read("SONG.MLD"), Lines({"TONE 440 10"}));
    EXPECT_EQ(Files(), std::vector<std::string>{"SONG.MLD"});  // no part-written file is left
}

TEST_F(EditorSaving, ACutLoadKeepsTheWholeFileAsABackupOnce) {
    const std::string original = Lines({std::string(60, 'w'), "TONE 440 10"});
    directory.Write("SONG.MLD", original);
    Extended(AltScan::S);
    SaveAndLeave();  // two saves: only the first needs the backup
    ExpectMessage("\"SONG.MLD\" saved.", 11);
    EXPECT_EQ(directory.Read("SONG.BAK"), original);
    EXPECT_EQ(directory.Read("SONG.MLD"), Lines({std::string(40, 'w'), "TONE 440 10"}));
    EXPECT_EQ(Files(), (std::vector<std::string>{"SONG.BAK", "SONG.MLD"}));
}

TEST_F(EditorSaving, ASongOfMoreThan750LinesIsKeptUnderTheNextFreeName) {
    WriteSong(Numbered(751));
    directory.Write("SONG.BAK", "the user's own");
    SaveAndLeave();
    EXPECT_EQ(directory.Read("SONG.BAK"), "the user's own");
    EXPECT_EQ(directory.Read("SONG.BK1"), Lines(Numbered(751)));
    EXPECT_EQ(directory.Read("SONG.MLD"), Lines(Numbered(750)));
}

TEST_F(EditorSaving, AFileChangedOnDiskIsKeptBeforeItIsReplaced) {
    WriteSong({"TONE 440 10"});
    SaveAndLeave([&] { directory.Write("SONG.MLD", Lines({"TONE 880 10"})); });
    ExpectMessage("Saved; version changed on disk kept as \"SONG.BAK\".", 11);
    EXPECT_EQ(directory.Read("SONG.BAK"), Lines({"TONE 880 10"}));
    EXPECT_EQ(directory.Read("SONG.MLD"), Lines({"TONE 440 10"}));
}

TEST_F(EditorSaving, ANewSongWhoseFileAnotherProgramMadeMeanwhileKeepsThatFile) {
    SaveAndLeave([&] { directory.Write("SONG.MLD", "theirs\r\n"); });
    EXPECT_EQ(directory.Read("SONG.BAK"), "theirs\r\n");
    EXPECT_EQ(directory.Read("SONG.MLD"), ";A new song by you\r\n");
}

TEST_F(EditorSaving, AWholeUnchangedLoadGetsNoBackup) {
    WriteSong({"TONE 440 10", std::string(40, 'f')});
    Typed("1");
    SaveAndLeave();
    EXPECT_EQ(Files(), std::vector<std::string>{"SONG.MLD"});
    EXPECT_EQ(directory.Read("SONG.MLD"), Lines({"TONE 440 101", std::string(40, 'f')}));
}

TEST_F(EditorSaving, WithoutAFreeBackupNameNothingIsSaved) {
    const std::string original = Lines({std::string(41, 'c')});
    directory.Write("SONG.MLD", original);
    directory.Write("SONG.BAK", "");
    for (int n = 1; n <= 9; ++n) directory.Write("SONG.BK" + std::to_string(n), "");
    SaveAndLeave();
    ExpectMessage("Not saved, no backup \"SONG.BK9\": no free backup name.", 12);
    EXPECT_EQ(directory.Read("SONG.MLD"), original);
}

TEST_F(EditorSaving, ALongPathIsShortenedFromTheLeftOnRow3AndSavedWhole) {
    const std::string deep = "ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH";
    std::filesystem::create_directories(directory.Path / "ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH");
    const std::string name = "C:\\" + deep + "\\LONGSONG.MLD";  // 60 characters
    Extended(AltScan::S);
    EditUntilIdle({}, name);
    const std::string shown = std::string(1, static_cast<char>(Shortened)) + name.substr(name.size() - 47);
    ExpectMessage("\"" + shown + "\" saved.", 11);
    EXPECT_TRUE(std::filesystem::exists(directory.Path / "ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/LONGSONG.MLD"));

    Extended(AltScan::R);  // the title again
    EditUntilIdle({}, name);
    ExpectCells(1, 3, "File Loaded : ", 11);
    ExpectCells(15, 3, std::string(1, static_cast<char>(Shortened)) + name.substr(name.size() - 42), 14);
    ExpectCells(61, 3, "\xB3", 3);
}

}  // namespace
