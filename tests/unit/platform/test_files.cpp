/*
 * Runs the DOS text file calls on a scripted machine whose start directory is a fresh temporary
 * directory, then compares what they return with the bytes really on the host's disk. A test puts
 * files in place from the host side, does its DOS calls inside a machine run and checks the result
 * from the host side again. Whole-file reads and writes go through two helpers that open, work and
 * close in one run. Tests that must look or interfere between create and close spell out the calls
 * themselves.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/dos/files.h"
#include "platform/testhost/scripted_host.h"
#include "tests/unit/temp_directory.h"

namespace {

class Files : public ::testing::Test {
protected:
    Files() { host.Config.StartDirectory = directory.Path.string(); }

    // Runs file operations on the machine.
    template <typename F>
    void OnMachine(F body) {
        host.Run(body);
    }

    // An open error leaves the list empty, just as an empty file does, so a caller that must tell
    // them apart passes result. The code is asked for twice, which relies on FileIOResult not
    // clearing it when read.
    std::vector<std::string> ReadAll(const char* name, uint8_t* result = nullptr) {
        std::vector<std::string> lines;
        OnMachine([&] {
            TextFile file;
            FileOpenRead(file, name);
            if (result) *result = FileIOResult();
            if (FileIOResult() != 0) return;
            while (!FileAtEnd(file)) lines.push_back(FileReadLine(file).Str());
            FileClose(file);
        });
        return lines;
    }

    // Returns what FileClose says, and false when the create already failed. The create's own code
    // goes to result, so a test can tell a refused create from a failed close.
    bool WriteAll(const char* name, const std::vector<std::string>& lines, uint8_t* result = nullptr) {
        bool closed = false;
        OnMachine([&] {
            TextFile file;
            FileCreate(file, name);
            if (result) *result = FileIOResult();
            if (FileIOResult() != 0) return;
            for (const std::string& line : lines) FileWriteLine(file, line);
            closed = FileClose(file);
        });
        return closed;
    }

    // Declared before the host, so the directory is made first and outlives it.
    TempDirectory directory;
    ScriptedHost host;
};

TEST_F(Files, LineEndsAndTheEndOfTheData) {
    struct Case {
        const char* Bytes;
        std::vector<std::string> Lines;
    };
    // CR LF counts as one line end, and so does a CR or LF alone. A last line without an end still
    // counts, and byte 0x1A ends the data even in the middle of a line. The literal with 0x1A is
    // split in two because the b after it would otherwise be read as another hex digit.
    const Case cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\r\n", {"a", "b"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"a\r\n\x1a" "b\r\n", {"a"}},
        {"a\x1a\r\nb", {"a"}},
        {"\x1a", {}},
    };
    for (const Case& c : cases) {
        directory.Write("SONG.MLD", c.Bytes);
        EXPECT_EQ(ReadAll("SONG.MLD"), c.Lines) << testing::PrintToString(std::string(c.Bytes));
    }
}

TEST_F(Files, LongLinesGiveTheirFirst255Characters) {
    std::string longLine;
    for (int i = 0; i < 100000; ++i) longLine += static_cast<char>('a' + i % 26);
    // The rest of the long line must be dropped, not handed out as further lines, so "next" has to
    // come second. The last line has exactly 255 characters, the longest that loses nothing.
    directory.Write("LONG.MLD", longLine + "\r\nnext\r\n" + std::string(255, 'y') + "\n");
    const std::vector<std::string> lines = ReadAll("LONG.MLD");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], longLine.substr(0, 255));
    EXPECT_EQ(lines[1], "next");
    EXPECT_EQ(lines[2], std::string(255, 'y'));
}

TEST_F(Files, OpenErrors) {
    std::filesystem::create_directory(directory.File("TUNES"));
    struct Case {
        const char* Name;
        uint8_t Result;
    };
    const Case cases[] = {{"MISSING.MLD", 2}, {"NODIR\\SONG.MLD", 3}, {"TUNES", 5}, {"D:\\SONG.MLD", 3}};
    for (const Case& c : cases) {
        uint8_t result = 0;
        ReadAll(c.Name, &result);
        EXPECT_EQ(result, c.Result) << c.Name;
    }
}

TEST_F(Files, WrittenWithCrLfAndRenamedIntoPlaceOnClose) {
    directory.Write("SONG.MLD", "old\r\n");
    EXPECT_TRUE(WriteAll("SONG.MLD", {"TONE 440 10", "", ";end"}));
    // The exact comparison also shows that no 0x1A end mark is added.
    EXPECT_EQ(directory.Read("SONG.MLD"), "TONE 440 10\r\n\r\n;end\r\n");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.Path), {}), 1);
}

TEST_F(Files, TheOldFileStaysUntilTheNewOneIsClosed) {
    directory.Write("SONG.MLD", "old\r\n");
    OnMachine([&] {
        TextFile file;
        FileCreate(file, "SONG.MLD");
        FileWriteLine(file, "new");
        EXPECT_EQ(directory.Read("SONG.MLD"), "old\r\n");
        EXPECT_TRUE(FileClose(file));
    });
    EXPECT_EQ(directory.Read("SONG.MLD"), "new\r\n");
}

TEST_F(Files, AFailedWriteKeepsTheOldFileAndSaysSo) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    directory.Write("SONG.MLD", "old\r\n");
    // A full disk, shown by writing into a descriptor that refuses every byte.
    OnMachine([&] {
        TextFile file;
        FileCreate(file, "SONG.MLD");
        ASSERT_EQ(FileIOResult(), 0);
        const int full = open("/dev/full", O_WRONLY);
        // The file's own descriptor number now leads to /dev/full, so its later writes fail with
        // "no space left" though the create succeeded.
        dup2(full, file.Descriptor);
        close(full);
        // 2000 lines of 13 bytes make 26000 bytes. Whether a write fails on the way or only at the
        // end, FileClose has to report it.
        for (int i = 0; i < 2000; ++i) FileWriteLine(file, "TONE 440 10");
        EXPECT_FALSE(FileClose(file));
    });
    EXPECT_EQ(directory.Read("SONG.MLD"), "old\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.Path), {}), 1);
}

TEST_F(Files, ReplacingKeepsPermissionsLinksAndReadOnlyFiles) {
    directory.Write("KEEP.MLD", "old\r\n");
    chmod(directory.File("KEEP.MLD").c_str(), 0640);
    EXPECT_TRUE(WriteAll("KEEP.MLD", {"new"}));
    struct stat info {};
    stat(directory.File("KEEP.MLD").c_str(), &info);
    // The rename puts a new file under the name, so the old mode must be carried over to it. The
    // mask drops the file type bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    directory.Write("REAL.MLD", "old\r\n");
    // A rename onto the link's own name would replace the link and leave REAL.MLD old, so the new
    // text has to go to the link's target.
    std::filesystem::create_symlink("REAL.MLD", directory.File("LINK.MLD"));
    EXPECT_TRUE(WriteAll("LINK.MLD", {"through"}));
    EXPECT_TRUE(std::filesystem::is_symlink(directory.File("LINK.MLD")));
    EXPECT_EQ(directory.Read("REAL.MLD"), "through\r\n");

    std::filesystem::create_symlink("NEWFILE.MLD", directory.File("DANGLING.MLD"));
    EXPECT_TRUE(WriteAll("DANGLING.MLD", {"made"}));
    EXPECT_TRUE(std::filesystem::is_symlink(directory.File("DANGLING.MLD")));
    EXPECT_EQ(directory.Read("NEWFILE.MLD"), "made\r\n");

    directory.Write("LOCKED.MLD", "old\r\n");
    // Renaming over a file needs write permission only on its directory, so a read-only file has
    // to be refused explicitly, already at the create.
    chmod(directory.File("LOCKED.MLD").c_str(), 0444);
    uint8_t result = 0;
    EXPECT_FALSE(WriteAll("LOCKED.MLD", {"new"}, &result));
    EXPECT_EQ(result, 5);
    EXPECT_EQ(directory.Read("LOCKED.MLD"), "old\r\n");
}

TEST_F(Files, ASongWithTheLongestLinuxNameIsReplacedThroughItsAlias) {
    // The temporary file beside it must not need a longer name than the song has.
    const std::string longest = std::string(251, 'a') + ".MLD";
    // 251 letters and ".MLD" make 255 bytes, the Linux limit for one name. The alias is the first
    // six letters, "~1" and the extension.
    directory.Write(longest, "old\r\n");
    EXPECT_TRUE(WriteAll("AAAAAA~1.MLD", {"new"}));
    EXPECT_EQ(directory.Read(longest), "new\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.Path), {}), 1);
}

TEST_F(Files, ANewFileNeverReplacesOneThatExists) {
    directory.Write("OLD.SAV", "old\r\n");
    std::filesystem::create_symlink("ELSEWHERE.MLD", directory.File("LINK.SAV"));
    OnMachine([&] {
        TextFile file;
        // LINK.SAV points to nothing, yet its name is taken: unlike FileCreate, FileCreateNew must
        // not write through the link.
        for (const char* taken : {"OLD.SAV", "LINK.SAV"}) {
            FileCreateNew(file, taken);
            EXPECT_EQ(FileIOResult(), 5);
            EXPECT_EQ(file.HostError, EEXIST);
        }
        // A name taken between the create and the close.
        FileCreateNew(file, "LATE.SAV");
        ASSERT_EQ(FileIOResult(), 0);
        FileWriteLine(file, "mine");
        // The name was free at the create, so only a check made by the close itself can keep this
        // file from being replaced.
        directory.Write("LATE.SAV", "theirs");
        EXPECT_FALSE(FileClose(file));
        EXPECT_EQ(file.HostError, EEXIST);
        FileCreateNew(file, "FREE.SAV");
        FileWriteLine(file, "mine");
        EXPECT_TRUE(FileClose(file));
    });
    EXPECT_EQ(directory.Read("OLD.SAV"), "old\r\n");
    EXPECT_EQ(directory.Read("LATE.SAV"), "theirs");
    EXPECT_EQ(directory.Read("FREE.SAV"), "mine\r\n");
    EXPECT_FALSE(std::filesystem::exists(directory.File("ELSEWHERE.MLD")));
    // The four are OLD.SAV, LINK.SAV, LATE.SAV and FREE.SAV, so the refused close left no
    // temporary file either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.Path), {}), 4);
}

// A host that counts how often the machine looks for input.
class CountingHost : public ScriptedHost {
public:
    bool TakeInput(InputEvent& event) override {
        ++Looks;
        return ScriptedHost::TakeInput(event);
    }
    int Looks = 0;
};

// A long read or copy takes the host's input as it goes: the terminal host acts on a signal that
// came meanwhile there, instead of after the whole file.
TEST_F(Files, ALongReadOrCopyLooksForInputAsItGoes) {
    directory.Write("ONELINE.MLD", std::string(8 << 20, 'x'));
    std::string lines;
    while (lines.size() < (8u << 20)) lines += "TONE 440 10\r\n";
    directory.Write("LINES.MLD", lines);
    struct Case {
        const char* What;
        std::function<void()> Work;
    };
    const Case cases[] = {
        {"one long line",
         [] {
             TextFile file;
             FileOpenRead(file, "ONELINE.MLD");
             // Only 255 characters come back, but the call has to pass over all 8 MiB to find the
             // end of the line, so the looks must happen inside this single call.
             EXPECT_EQ(FileReadLine(file).Length(), 255);
             EXPECT_TRUE(FileAtEnd(file));
             FileClose(file);
         }},
        {"many lines",
         [] {
             TextFile file;
             FileOpenRead(file, "LINES.MLD");
             while (!FileAtEnd(file)) FileReadLine(file);
             FileClose(file);
         }},
        {"a copy",
         [] {
             int error = 0;
             std::string copy;
             EXPECT_TRUE(FileCopyNew("LINES.MLD", "LINES.BAK", error, copy));
         }},
    };
    for (const Case& c : cases) {
        // A new host for each case starts the count at zero, so one case's looks cannot make up
        // for another's.
        CountingHost counting;
        counting.Config.StartDirectory = directory.Path.string();
        counting.Run(c.Work);
        EXPECT_GE(counting.Looks, 10) << c.What;
    }
    EXPECT_EQ(directory.Read("LINES.BAK"), lines);
}

TEST_F(Files, CreatingInAMissingDirectoryFails) {
    uint8_t result = 0;
    EXPECT_FALSE(WriteAll("NODIR\\NEW.MLD", {"x"}, &result));
    EXPECT_EQ(result, 3);
}

}  // namespace
