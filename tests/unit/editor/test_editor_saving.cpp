#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include "editor/emergency_copy.h"
#include "platform/hardware/exit.h"
#include "tests/unit/editor/editor_fixture.h"
#include "tests/unit/file_call_log.h"

namespace {

constexpr uint8_t Shortened = 17;
constexpr uid_t Nobody = 65534;

class EditorSaving : public EditorFixture {
protected:
    // Alt-S, then Alt-X; the message row as it stood when the editor was left.
    void SaveAndLeave(const std::function<void()>& before = {}, std::string_view name = "SONG.MLD") {
        Extended(Scan::S);
        Extended(Scan::X);
        EXPECT_FALSE(Edit(before, name));
    }
    // body in a child process, for a limit or a user of its own; true when body returned true.
    static bool InChild(const std::function<bool()>& body) {
        const pid_t child = fork();
        if (child == 0) _exit(body() ? 0 : 1);
        int status = 0;
        waitpid(child, &status, 0);
        return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // In a child process: files may grow to 4 KB, a longer write fails with "file too large"; then
    // the song's 750 lines are saved with Alt-S and the editor left with Alt-X.
    void SaveUnderFileSizeLimit(const std::vector<std::string>& song) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        Extended(Scan::S);
        Extended(Scan::X);
        Edit([&] {
            for (int16_t n = 1; n <= 750; ++n) LineAt(n) = std::string_view(song[n - 1]);
        });
    }
    // Whether the message row begins with text in colour.
    bool MessageBegins(std::string_view text, uint8_t colour) const {
        for (int i = 0; i < static_cast<int>(text.size()); ++i)
            if (host.CharAt(i + 1, 3) != static_cast<uint8_t>(text[i]) || host.AttrAt(i + 1, 3) != colour) return false;
        return true;
    }
    // The song, cut on loading and changed, copied by a crash (SONG.SAV) and a hang-up (SONG.SV1),
    // then saved with its backup (SONG.BAK); true when saved.
    bool MakeCopies() {
        Typed("x");
        SaveAndLeave([] {
            PrepareCrashCopy();
            Editor.UnsavedChanges = true;
            RunCrashProcedure();
            KeepSongCopy(Editor.SongFileName);
        });
        return std::filesystem::exists(directory.File("SONG.BAK"));
    }
    void ExpectMessage(std::string_view text, uint8_t colour) const {
        SCOPED_TRACE("row 3: " + host.RowText(3));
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
    ExpectMessage("\"SONG.MLD\" not saved: read-only; kept as \"SONG.SAV\".", 12);
    EXPECT_EQ(directory.Read("SONG.MLD"), Lines({"TONE 440 10"}));
    EXPECT_EQ(LineAt(1), "TONE 440 10x");  // the buffer stays as it is
    ExpectCursorOn(1, 13);
}

TEST_F(EditorSaving, AMissingDirectoryIsReportedAndTheTextKeptInTheStateDirectory) {
    SaveAndLeave({}, "C:\\NODIR\\NEW.MLD");
    EXPECT_TRUE(MessageBegins("Not saved (no such directory); kept as \"", 12)) << host.RowText(3);
    EXPECT_EQ(TempDirectory::ReadPath(state.Path / "melodium" / "NEW.SAV"), Lines({NewSong}));
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

// Every way a save fails keeps the text, in one copy that each later failed save writes over; the
// message says where.
TEST_F(EditorSaving, AFailedSaveKeepsTheTextInOneCopy) {
    struct Case {
        const char* What;
        std::vector<std::string> Song;  // SONG.MLD's lines; none for a song that is not a file
        std::function<void()> Prepare;
        std::string Message;
    };
    const std::vector<std::string> cut = {"TONE 440 10", "\x1a" "TONE 880 10"};  // cut at the Ctrl-Z
    const Case cases[] = {
        {"read-only", {"TONE 440 10"}, [&] { ReadOnly("SONG.MLD"); },
         "\"SONG.MLD\" not saved: read-only; kept as \"SONG.SAV\"."},
        {"no backup name", cut,
         [&] {
             directory.Write("SONG.BAK", "");
             for (int n = 1; n <= 9; ++n) directory.Write("SONG.BK" + std::to_string(n), "");
         },
         "Not saved (no free backup name); kept as \"SONG.SAV\"."},
        // The write after the backup failed (each save backs up the cut file): where the old version
        // is as well.
        {"read-only and cut", cut, [&] { ReadOnly("SONG.MLD"); },
         "Not saved; text in \"SONG.SAV\", old in \"SONG.BK1\"."},
        // The save itself keeps the text of a song it did not read.
        {"not read", {}, [&] { ASSERT_EQ(mkfifo(directory.File("SONG.MLD").c_str(), 0644), 0); },
         "\"SONG.MLD\" not saved: cannot be read; kept as \"SONG.SAV\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        for (const auto& name : Files()) std::filesystem::remove(directory.File(name));
        if (!c.Song.empty()) WriteSong(c.Song);
        c.Prepare();
        Restart(directory.Path);
        Typed("x");
        Extended(Scan::S);
        Typed("y");
        SaveAndLeave();
        ExpectMessage(c.Message, 12);
        const std::string loaded = c.Song.empty() ? NewSong : c.Song[0];
        EXPECT_EQ(directory.Read("SONG.SAV"), Lines({loaded + "xy"}));
        EXPECT_FALSE(std::filesystem::exists(directory.File("SONG.SV1")));
        if (!c.Song.empty()) {
            EXPECT_EQ(directory.Read("SONG.MLD"), Lines(c.Song));
        }
    }
}

// Names that no DOS file can have (the question refuses them) still keep the text of a failed save.
TEST_F(EditorSaving, ANameNoFileCanHaveKeepsTheTextInTheStateDirectory) {
    for (const std::string name : {".MLD", "A..MLD", "A.B.MLD"}) {
        SCOPED_TRACE(name);
        Restart(directory.Path);
        Typed("x");
        SaveAndLeave({}, name);
        const std::string copy = name.substr(0, name.rfind('.')) + ".SAV";
        const std::string path = (state.Path / "melodium" / copy).string();
        const std::string said = "Not saved (access denied); kept as \"";
        const int room = 57 - static_cast<int>(said.size()) - 2;
        ExpectMessage(said + std::string(1, static_cast<char>(Shortened)) + path.substr(path.size() - (room - 1)) + "\".", 12);
        EXPECT_EQ(TempDirectory::ReadPath(path), Lines({NewSong + "x"}));
    }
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
        close(pipeEnds[0]);
        SaveUnderFileSizeLimit(song);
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
    Extended(Scan::S);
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
    ExpectMessage("Saved; the whole old version kept as \"SONG.BK1\".", 11);
    EXPECT_EQ(directory.Read("SONG.MLD"), Lines(Numbered(750)));
}

TEST_F(EditorSaving, AFileChangedOnDiskIsKeptBeforeItIsReplaced) {
    WriteSong({"TONE 440 10"});
    SaveAndLeave([&] { directory.Write("SONG.MLD", Lines({"TONE 880 10"})); });
    ExpectMessage("Saved; version changed on disk kept as \"SONG.BAK\".", 11);
    EXPECT_EQ(directory.Read("SONG.BAK"), Lines({"TONE 880 10"}));
    EXPECT_EQ(directory.Read("SONG.MLD"), Lines({"TONE 440 10"}));
}

// The load read only as far as the cut: a change past it shows in the file's size and time.
TEST_F(EditorSaving, AChangePastWhatTheLoadReadIsSeen) {
    struct Case {
        const char* What;
        std::string Changed;  // "": the file as loaded
        std::string Message;
    };
    const Case cases[] = {
        {"unchanged", "", "Saved; the whole old version kept as \"SONG.BAK\"."},
        {"changed past line 751", Lines(Numbered(751)) + "L752 changed\r\n",
         "Saved; version changed on disk kept as \"SONG.BAK\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        for (const auto& name : Files()) std::filesystem::remove(directory.File(name));
        const std::string loaded = Lines(Numbered(752));
        directory.Write("SONG.MLD", loaded);
        SaveAndLeave([&] {
            if (!c.Changed.empty()) directory.Write("SONG.MLD", c.Changed);
        });
        ExpectMessage(c.Message, 11);
        EXPECT_EQ(directory.Read("SONG.BAK"), c.Changed.empty() ? loaded : c.Changed);
        EXPECT_EQ(directory.Read("SONG.MLD"), Lines(Numbered(750)));
    }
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

TEST_F(EditorSaving, ALongPathIsShortenedFromTheLeftOnRow3AndSavedWhole) {
    const std::string deep = "ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH";
    std::filesystem::create_directories(directory.Path / "ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH");
    const std::string name = "C:\\" + deep + "\\LONGSONG.MLD";  // 60 characters
    Extended(Scan::S);
    EditUntilIdle({}, name);
    const std::string shown = std::string(1, static_cast<char>(Shortened)) + name.substr(name.size() - 47);
    ExpectMessage("\"" + shown + "\" saved.", 11);
    EXPECT_TRUE(std::filesystem::exists(directory.Path / "ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/LONGSONG.MLD"));

    Extended(Scan::R);  // the title again
    EditUntilIdle({}, name);
    ExpectCells(1, 3, "File Loaded : ", 11);
    ExpectCells(15, 3, std::string(1, static_cast<char>(Shortened)) + name.substr(name.size() - 42), 14);
    ExpectCells(61, 3, "\xB3", 3);
}

// An extended attribute of a file, "" when it has none of that name.
std::string Attribute(const std::filesystem::path& file, const char* name) {
    char value[256];
    const ssize_t length = getxattr(file.c_str(), name, value, sizeof value);
    return length < 0 ? std::string() : std::string(value, static_cast<std::size_t>(length));
}

struct stat StatOf(const std::filesystem::path& file) {
    struct stat info {};
    stat(file.c_str(), &info);
    return info;
}

TEST_F(EditorSaving, ASaveKeepsTheFilesOwnerGroupModeAttributesAndOtherNames) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file another owner needs root";
    WriteSong({"TONE 440 10"});
    const auto song = directory.File("SONG.MLD");
    const auto chat = directory.File("CHAT.DAT");
    std::filesystem::create_hard_link(song, chat);  // the board plays the same file
    ASSERT_EQ(chown(song.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(song.c_str(), 0664), 0);
    ASSERT_EQ(setxattr(song.c_str(), "user.origin", "board", 5, 0), 0);
    ASSERT_EQ(std::system(("setfacl -m u:65534:rw " + song.string()).c_str()), 0);
    const std::string acl = Attribute(song, "system.posix_acl_access");
    ASSERT_FALSE(acl.empty());
    const struct stat before = StatOf(song);
    Typed("x");
    SaveAndLeave();
    ExpectMessage("Saved in place; the old version kept as \"SONG.BAK\".", 11);
    const struct stat after = StatOf(song);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(directory.Read("CHAT.DAT"), Lines({"TONE 440 10x"}));
    EXPECT_EQ(directory.Read("SONG.BAK"), Lines({"TONE 440 10"}));
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(Attribute(song, "user.origin"), "board");
    EXPECT_EQ(Attribute(song, "system.posix_acl_access"), acl);

    // With one name, the new file takes the old one's place with all of it.
    std::filesystem::remove(chat);
    std::filesystem::remove(directory.File("SONG.BAK"));
    Typed("y");
    SaveAndLeave();
    ExpectMessage("\"SONG.MLD\" saved.", 11);
    const struct stat renamed = StatOf(song);
    EXPECT_NE(renamed.st_ino, before.st_ino);
    EXPECT_EQ(renamed.st_uid, 65534u);
    EXPECT_EQ(renamed.st_gid, 65534u);
    EXPECT_EQ(renamed.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(Attribute(song, "user.origin"), "board");
    EXPECT_EQ(Attribute(song, "system.posix_acl_access"), acl);
    EXPECT_EQ(Files(), std::vector<std::string>{"SONG.MLD"});
}

TEST_F(EditorSaving, AWriteInPlaceThatFailsPartWayPutsTheOldVersionBack) {
    WriteSong({"TONE 440 10"});
    std::filesystem::create_hard_link(directory.File("SONG.MLD"), directory.File("CHAT.DAT"));
    std::vector<std::string> song(750, std::string(40, 'n'));
    EXPECT_TRUE(InChild([&] {
        // The backup fits in 4 KB, the new song does not.
        SaveUnderFileSizeLimit(song);
        return MessageBegins("Not saved (file too large); put back from \"SONG.BAK\".", 12);
    }));
    EXPECT_EQ(directory.Read("CHAT.DAT"), Lines({"TONE 440 10"}));
    EXPECT_EQ(directory.Read("SONG.BAK"), Lines({"TONE 440 10"}));
    EXPECT_EQ(StatOf(directory.File("SONG.MLD")).st_nlink, 2u);
}

// A kill during the write in place of a hard-linked song: the next load says that the save did not
// finish and where the old version is, and leaves the cut file as it is until the user saves. A
// kill after the last sync is no cut.
TEST_F(EditorSaving, ASaveInPlaceThatAKillCutShortIsSaidAtTheNextLoad) {
    struct Case {
        const char* Call;  // the first of these on the song kills the save
        bool Cut;
    };
    for (const Case c : {Case{"write", true}, Case{"close", false}}) {
        SCOPED_TRACE(c.Call);
        for (const auto& name : Files()) std::filesystem::remove(directory.File(name));
        WriteSong({"TONE 440 10", "WAIT 5"});
        std::filesystem::create_hard_link(directory.File("SONG.MLD"), directory.File("CHAT.DAT"));
        EXPECT_FALSE(InChild([&] {
            FileCallLog log;
            log.At(c.Call, 1, "SONG.MLD", 0, [] { raise(SIGKILL); });
            Typed("x");
            SaveAndLeave();
            return true;
        }));
        EXPECT_EQ(directory.Read("SONG.BAK"), Lines({"TONE 440 10", "WAIT 5"}));
        const std::string left = c.Cut ? "" : Lines({"TONE 440 10x", "WAIT 5"});
        EXPECT_EQ(directory.Read("CHAT.DAT"), left);
        EditUntilIdle();
        if (c.Cut) ExpectMessage("Last save not finished; old version in \"SONG.BAK\".", 12);
        else ExpectCells(1, 3, "File Loaded : ", 11);
        if (!c.Cut) continue;
        // Loaded again: said again, the file untouched; once saved, no more.
        EditUntilIdle();
        ExpectMessage("Last save not finished; old version in \"SONG.BAK\".", 12);
        EXPECT_EQ(directory.Read("CHAT.DAT"), "");
        Typed("1");
        SaveAndLeave();
        EditUntilIdle();
        ExpectCells(1, 3, "File Loaded : ", 11);
        EXPECT_EQ(directory.Read("CHAT.DAT"), Lines({"1"}));
    }
}

// The write in place reached the disk, then its close failed: the new version is what is on disk.
TEST_F(EditorSaving, ACloseThatFailsAfterTheWriteInPlaceWasSyncedSaysTheNewVersionIsSaved) {
    WriteSong({"TONE 440 10"});
    std::filesystem::create_hard_link(directory.File("SONG.MLD"), directory.File("CHAT.DAT"));
    FileCallLog log;
    log.FailAt("close", 1, "SONG.MLD", EIO);
    Typed("x");
    SaveAndLeave();
    ExpectMessage("Saved, but close failed (disk error); old in \"SONG.BAK\".", 12);
    EXPECT_EQ(directory.Read("CHAT.DAT"), Lines({"TONE 440 10x"}));
    EXPECT_EQ(directory.Read("SONG.BAK"), Lines({"TONE 440 10"}));
    EXPECT_FALSE(Editor.UnsavedChanges);
}

TEST_F(EditorSaving, AWriteThatFailsAfterTheBackupSaysWhereTheOldVersionIs) {
    const std::string original = Lines({std::string(41, 'c')});
    directory.Write("SONG.MLD", original);
    std::vector<std::string> song(750, std::string(40, 'n'));
    EXPECT_TRUE(InChild([&] {
        SaveUnderFileSizeLimit(song);
        return MessageBegins("Not saved (file too large); old version in \"SONG.BAK\".", 12);
    }));
    EXPECT_EQ(directory.Read("SONG.MLD"), original);
    EXPECT_EQ(directory.Read("SONG.BAK"), original);
}

std::string AclOf(const std::filesystem::path& file) { return Attribute(file, "system.posix_acl_access"); }

constexpr const char* Copies[] = {"SONG.SAV", "SONG.SV1", "SONG.BAK"};

TEST_F(EditorSaving, CopiesOfAPrivateSongArePrivate) {
    directory.Write("SONG.MLD", Lines({std::string(41, 'p')}));
    const auto song = directory.File("SONG.MLD");
    ASSERT_EQ(chmod(song.c_str(), 0640), 0);  // the group may read it, nobody else
    const mode_t oldMask = umask(022);
    EXPECT_TRUE(MakeCopies());
    umask(oldMask);
    for (const char* name : {"SONG.MLD", "SONG.BAK", "SONG.SAV", "SONG.SV1"})
        EXPECT_EQ(StatOf(directory.File(name)).st_mode & 0777, 0640u) << name;
}

// A song of mode 0600 that one other user may read through its ACL: `ls` shows 0640, but its
// group may not read it; nor may the group read a copy.
TEST_F(EditorSaving, CopiesOfASongWithAnAclHaveItsAcl) {
    directory.Write("SONG.MLD", Lines({std::string(41, 'p')}));
    const auto song = directory.File("SONG.MLD");
    ASSERT_EQ(chmod(song.c_str(), 0600), 0);
    if (std::system(("setfacl -m u:nobody:r,g::--- " + song.string() + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no ACLs here";
    const std::string acl = AclOf(song);
    ASSERT_FALSE(acl.empty());
    EXPECT_TRUE(MakeCopies());
    for (const char* name : Copies) {
        EXPECT_EQ(AclOf(directory.File(name)), acl) << name;
        EXPECT_EQ(StatOf(directory.File(name)).st_mode & 0777, 0640u) << name;
    }
}

TEST_F(EditorSaving, CopiesTakeTheSongsGroupOrNoGroupAtAll) {
    if (geteuid() != 0) GTEST_SKIP() << "groups and users of their own need root";
    const gid_t songGroup = 1, directoryGroup = 100;  // daemon, users: nobody is in neither
    directory.Write("SONG.MLD", Lines({std::string(41, 'p')}));
    const auto song = directory.File("SONG.MLD");
    // Made by root, the copies get the song's group, the crash copy too.
    ASSERT_EQ(chown(song.c_str(), 0, Nobody), 0);
    ASSERT_EQ(chmod(song.c_str(), 0640), 0);
    EXPECT_TRUE(MakeCopies());
    for (const char* name : Copies) {
        EXPECT_EQ(StatOf(directory.File(name)).st_gid, Nobody) << name;
        EXPECT_EQ(StatOf(directory.File(name)).st_mode & 0777, 0640u) << name;
        std::filesystem::remove(directory.File(name));
    }
    // In a set-group-ID directory, by a user who is not in the song's group: the copies are in
    // the directory's group, which may not read them.
    ASSERT_EQ(chown(directory.Path.c_str(), Nobody, directoryGroup), 0);
    ASSERT_EQ(chmod(directory.Path.c_str(), 02775), 0);
    ASSERT_EQ(chown(state.Path.c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(chown(song.c_str(), Nobody, songGroup), 0);
    ASSERT_EQ(chmod(song.c_str(), 0640), 0);
    EXPECT_TRUE(InChild([&] {
        return setgroups(0, nullptr) == 0 && setgid(Nobody) == 0 && setuid(Nobody) == 0 && MakeCopies();
    }));
    for (const char* name : Copies) {
        EXPECT_EQ(StatOf(directory.File(name)).st_gid, directoryGroup) << name;
        EXPECT_EQ(StatOf(directory.File(name)).st_mode & 0777, 0600u) << name;
    }
    EXPECT_EQ(StatOf(song).st_gid, songGroup);
}

TEST_F(EditorSaving, ACutLoadIsSaidUntilTheNextKeyAndItsFileKeptWhole) {
    struct Case {
        std::string Bytes;
        std::string Note;  // "" for a whole load
    };
    const Case cases[] = {
        {"TONE 440 10\r\n\x1a" "TONE 880 10\r\nWAIT 5\r\n", "Not loaded: text after a Ctrl-Z."},
        {"TONE 440 10\r\n\x1a", ""},  // a mark at the end, as DOS editors leave it
        {std::string(41, 'w') + "\r\n", "Not loaded: text past column 40."},
        {Lines(Numbered(751)) + std::string(50, 'w') + "\x1a\x1a", "Not loaded: lines past 750."},
        {std::string(41, 'w') + "\r\n\x1a" "more", "Not loaded: text past column 40, text after a Ctrl-Z."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Note);
        for (const auto& name : Files()) std::filesystem::remove(directory.File(name));
        directory.Write("SONG.MLD", c.Bytes);
        EditUntilIdle();
        if (c.Note.empty()) ExpectCells(1, 3, "File Loaded : ", 11);
        else ExpectMessage(c.Note, 12);
        Extended(Scan::Down);  // a key, and the title is back
        EditUntilIdle();
        ExpectCells(1, 3, "File Loaded : ", 11);
        Typed("1");
        SaveAndLeave();
        EXPECT_EQ(directory.Read("SONG.BAK"), c.Note.empty() ? "" : c.Bytes);
    }
}

TEST_F(EditorSaving, AFileOnlyTouchedGetsNoBackup) {
    WriteSong({"TONE 440 10"});
    SaveAndLeave([&] {
        const timespec later[2] = {{time(nullptr) + 100, 0}, {time(nullptr) + 100, 0}};
        utimensat(AT_FDCWD, directory.File("SONG.MLD").c_str(), later, 0);
    });
    ExpectMessage("\"SONG.MLD\" saved.", 11);
    EXPECT_EQ(Files(), std::vector<std::string>{"SONG.MLD"});
}

TEST_F(EditorSaving, ASongThatCannotBeReadIsSaidAndNeverWrittenOver) {
    ASSERT_EQ(mkfifo(directory.File("PIPE.MLD").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/null", directory.File("DEVICE.MLD"));
    for (const std::string name : {"PIPE", "DEVICE"}) {
        SCOPED_TRACE(name);
        EditUntilIdle({}, name + ".MLD");
        ExpectMessage("Not read: cannot be read; a new song", 12);
        Typed("x");
        SaveAndLeave({}, name + ".MLD");
        // The song's name too where the row holds it all.
        ExpectMessage((name == "PIPE" ? "\"PIPE.MLD\" not saved: cannot be read" : "Not saved (cannot be read)") +
                          std::string("; kept as \"") + name + ".SAV\".",
                      12);
        EXPECT_EQ(directory.Read(name + ".SAV"), Lines({";A new song by youx"}));
    }
    EXPECT_TRUE(std::filesystem::is_fifo(directory.File("PIPE.MLD")));
    EXPECT_TRUE(std::filesystem::is_symlink(directory.File("DEVICE.MLD")));
}

TEST_F(EditorSaving, ASongWhoseDirectoryIsGoneIsKeptInTheStateDirectory) {
    std::filesystem::create_directory(directory.File("GONE"));
    directory.Write("GONE/SONG.MLD", Lines({"TONE 440 10"}));
    Typed("x");
    SaveAndLeave([&] { std::filesystem::remove_all(directory.File("GONE")); }, "C:\\GONE\\SONG.MLD");
    const auto kept = state.Path / "melodium" / "SONG.SAV";
    const std::string shown = "Not saved (no such directory); kept as \"";
    const int room = 57 - static_cast<int>(shown.size()) - 2;  // the closing quote and the stop
    const std::string path = kept.string();
    ExpectMessage(shown + std::string(1, static_cast<char>(Shortened)) + path.substr(path.size() - (room - 1)) + "\".", 12);
    EXPECT_EQ(TempDirectory::ReadPath(kept), Lines({"TONE 440 10x"}));
}

// Run as nobody in a child process: a writable song of the user's in a directory of mode 555.
TEST_F(EditorSaving, AWritableSongInADirectoryThatTakesNoNewFileIsSavedInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "making a directory of another user's needs root";
    WriteSong({"TONE 440 10"});
    ASSERT_EQ(chown(directory.Path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(directory.File("SONG.MLD").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(state.Path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(directory.Path.c_str(), 0555), 0);
    const bool saved = InChild([&] {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return false;
        Typed("x");
        Extended(Scan::S);
        Extended(Scan::X);
        Edit();
        // The backup cannot go beside the song: it is in the state directory.
        const auto kept = state.Path / "melodium" / "SONG.BAK";
        return MessageBegins("Saved in place; the old version kept as \"", 11) &&
               TempDirectory::ReadPath(kept) == Lines({"TONE 440 10"});
    });
    chmod(directory.Path.c_str(), 0755);
    EXPECT_TRUE(saved);
    EXPECT_EQ(directory.Read("SONG.MLD"), Lines({"TONE 440 10x"}));
    EXPECT_EQ(StatOf(directory.File("SONG.MLD")).st_uid, 65534u);
}

}  // namespace
