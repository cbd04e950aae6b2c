// DOS names of host files, drives and the resolution of DOS paths, against real directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/dos/directories.h"
#include "platform/dos/files.h"
#include "platform/testhost/scripted_host.h"
#include "tests/unit/temp_directory.h"

namespace {

class DosNames : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(Root);
        Host.Config.StartDirectory = Root;
        unsetenv("MELODIUM_DRIVES");
    }
    void TearDown() override {
        unsetenv("MELODIUM_DRIVES");
    }

    static void MakeFile(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text << "\r\n";
    }

    // Every name a search finds, in the order found.
    static std::vector<std::string> List(std::string_view pattern, uint8_t attributes = 0x37) {
        std::vector<std::string> names;
        SearchRec found;
        for (uint8_t result = FindFirst(pattern, attributes, found); result == 0;
             result = FindNext(found))
            names.push_back(found.Name.Str());
        return names;
    }

    // The first line of a file opened by its DOS name, or "error N".
    static std::string FirstLine(std::string_view dosName) {
        TextFile file;
        FileOpenRead(file, dosName);
        if (FileIOResult() != 0) return "error " + std::to_string(FileIOResult());
        const std::string line = FileReadLine(file).Str();
        FileClose(file);
        return line;
    }

    TempDirectory Directory;
    std::string Base = Directory.Path.string();
    std::string Root = Base + "/c";
    ScriptedHost Host;
};

struct NameCase {
    const char* HostName;
    const char* DosName;
};

// In host-name order, which is the order of listing and of alias numbers.
const NameCase EveryKindOfName[] = {
    {".hidden", "HIDDEN~1"},                  // leading dot
    {"LONGSO~1.MLD", "LONGSO~1.MLD"},         // fits, so the aliases below pass over it
    {"Long Song Name.mld", "LONGSO~2.MLD"},   // blanks and too long
    {"README", "README"},                     // no extension
    {"Twin.mld", "TWIN.MLD"},                 // the first of case twins keeps the name
    {"a+b=c[1].txt", "A_B_C_~1.TXT"},         // characters DOS forbids
    {"back\\slash", "BACK_S~1"},              // a backslash in a Linux name
    {"caf\xC3\xA9.mld", "CAF_~1.MLD"},        // non-ASCII: one "_" per character
    {"longsongname.mld", "LONGSO~3.MLD"},     // same basis, next number
    {"my.song.v2.mld", "MYSONG~1.MLD"},       // several dots: the last one starts the extension
    {"song.mld", "SONG.MLD"},                 // lower case that fits
    {"tab\there", "TAB_HE~1"},                // control character
    {"trailing.", "TRAILI~1"},                // a dot with nothing after it
    {"twin.mld", "TWIN~1.MLD"},               // the other twin
    {"x.mldx", "X~1.MLD"},                    // extension too long
};

TEST_F(DosNames, EveryKindOfHostNameIsListedByItsDosNameAndOpensByIt) {
    for (const NameCase& c : EveryKindOfName) MakeFile(Root + "/" + c.HostName, c.HostName);
    Host.Run([&] {
        std::vector<std::string> expected;
        for (const NameCase& c : EveryKindOfName) expected.push_back(c.DosName);
        EXPECT_EQ(List("*.*"), expected);
        for (const NameCase& c : EveryKindOfName) EXPECT_EQ(FirstLine(c.DosName), c.HostName);
    });
}

TEST_F(DosNames, AliasNumbersFollowHostNamesNotCreationOrder) {
    // Twelve names of one basis: from ~10 on the base gives up a character for the number.
    std::vector<std::string> hostNames;
    for (int i = 1; i <= 12; ++i) hostNames.push_back("long name " + std::to_string(i) + ".mld");
    std::filesystem::create_directory(Root + "/one");
    std::filesystem::create_directory(Root + "/two");
    // A long name of another basis that cuts to the same prefix counts on after them.
    hostNames.push_back("longnaxy extra.mld");
    for (const std::string& name : hostNames) MakeFile(Root + "/one/" + name, name);
    for (auto name = hostNames.rbegin(); name != hostNames.rend(); ++name)
        MakeFile(Root + "/two/" + *name, *name);
    std::vector<std::string> sortedHostNames = hostNames;
    std::sort(sortedHostNames.begin(), sortedHostNames.end());
    Host.Run([&] {
        for (const char* directory : {"ONE", "TWO"}) {
            SCOPED_TRACE(directory);
            std::vector<std::string> opened;
            for (int i = 1; i <= 12; ++i) {
                const std::string alias =
                    (i < 10 ? "LONGNA~" : "LONGN~") + std::to_string(i) + ".MLD";
                opened.push_back(FirstLine(std::string(directory) + "\\" + alias));
            }
            opened.push_back(FirstLine(std::string(directory) + "\\LONGN~13.MLD"));
            EXPECT_EQ(opened, sortedHostNames);
        }
    });
}

TEST_F(DosNames, DosSpellingsOfANameFindTheHostFile) {
    std::filesystem::create_directory(Root + "/Sub Dir");
    MakeFile(Root + "/songname.mld", "songname");
    MakeFile(Root + "/Sub Dir/Tune.mld", "tune");
    Host.Run([&] {
        const std::pair<const char*, const char*> cases[] = {
            {"songname.mld", "songname"},
            {"SongName.MLD", "songname"},
            {"C:SONGNAME.MLD", "songname"},
            {"c:\\songname.mld", "songname"},
            {"/SONGNAME.MLD", "songname"},
            {"SONGNAMELONGER.MLDX", "songname"},  // DOS cuts to 8 and 3
            {"subdir~1\\tune.mld", "tune"},
            {"C:\\SUBDIR~1\\.\\TUNE.MLD", "tune"},
            {"SUBDIR~1\\..\\SUBDIR~1\\TUNE.MLD", "tune"},
            {"SUBDIR~1\\\\TUNE.MLD", "tune"},
        };
        for (const auto& [dosName, expected] : cases) EXPECT_EQ(FirstLine(dosName), expected) << dosName;
    });
}

TEST_F(DosNames, CreatingMakesUpperCaseHostNamesOrReplacesTheFileNamed) {
    std::filesystem::create_directory(Root + "/Sub Dir");
    MakeFile(Root + "/Long Song Name.mld", "old");
    Host.Run([&] {
        const std::pair<const char*, const char*> cases[] = {
            {"new.mld", "/NEW.MLD"},
            {"verylongname.txt", "/VERYLONG.TXT"},
            {"LONGSO~1.MLD", "/Long Song Name.mld"},
            {"SUBDIR~1\\fresh", "/Sub Dir/FRESH"},
        };
        for (const auto& [dosName, hostName] : cases) {
            TextFile file;
            FileCreate(file, dosName);
            ASSERT_EQ(FileIOResult(), 0) << dosName;
            FileWriteLine(file, "new");
            ASSERT_TRUE(FileClose(file));
            EXPECT_EQ(FirstLine(dosName), "new") << dosName;
            std::ifstream host(Root + hostName);
            std::string line;
            std::getline(host, line);
            EXPECT_EQ(line, "new\r") << hostName;
        }
        EXPECT_FALSE(std::filesystem::exists(Root + "/new.mld"));
        EXPECT_FALSE(std::filesystem::exists(Root + "/LONGSO~1.MLD"));
        EXPECT_EQ(List("*.*"), (std::vector<std::string>{"LONGSO~1.MLD", "NEW.MLD", "SUBDIR~1",
                                                         "VERYLONG.TXT"}));
    });
}

TEST_F(DosNames, CaseTwinsAreBothReachableForReadingAndWriting) {
    MakeFile(Root + "/SONG.MLD", "upper");
    MakeFile(Root + "/Song.mld", "mixed");
    MakeFile(Root + "/song.mld", "lower");
    Host.Run([&] {
        EXPECT_EQ(List("*.*"), (std::vector<std::string>{"SONG.MLD", "SONG~1.MLD", "SONG~2.MLD"}));
        EXPECT_EQ(FirstLine("song.mld"), "upper");
        EXPECT_EQ(FirstLine("SONG~1.MLD"), "mixed");
        EXPECT_EQ(FirstLine("SONG~2.MLD"), "lower");
        TextFile file;
        FileCreate(file, "SONG~2.MLD");
        FileWriteLine(file, "rewritten");
        ASSERT_TRUE(FileClose(file));
        EXPECT_EQ(FirstLine("SONG~2.MLD"), "rewritten");
        EXPECT_EQ(FirstLine("SONG.MLD"), "upper");
    });
}

TEST_F(DosNames, AnAliasGivenOutKeepsNamingItsFileForTheRun) {
    MakeFile(Root + "/my tune b.mld", "b");
    MakeFile(Root + "/SONG.MLD", "upper");
    MakeFile(Root + "/song.mld", "lower");
    Host.Run([&] {
        EXPECT_EQ(FirstLine("MYTUNE~1.MLD"), "b");
        EXPECT_EQ(FirstLine("SONG~1.MLD"), "lower");
        // A file that sorts before it appears; a twin goes.
        MakeFile(Root + "/my tune a.mld", "a");
        std::filesystem::remove(Root + "/SONG.MLD");
        EXPECT_EQ(List("*.*"), (std::vector<std::string>{"MYTUNE~2.MLD", "MYTUNE~1.MLD", "SONG~1.MLD"}));
        EXPECT_EQ(FirstLine("MYTUNE~1.MLD"), "b");
        EXPECT_EQ(FirstLine("MYTUNE~2.MLD"), "a");
        TextFile file;
        FileCreate(file, "SONG~1.MLD");
        FileWriteLine(file, "saved");
        ASSERT_TRUE(FileClose(file));
        // Gone and made again: under the name it had.
        std::filesystem::remove(Root + "/my tune b.mld");
        FileCreate(file, "MYTUNE~1.MLD");
        FileWriteLine(file, "b again");
        ASSERT_TRUE(FileClose(file));
    });
    EXPECT_EQ(Directory.ReadPath(Root + "/song.mld"), "saved\r\n");
    EXPECT_EQ(Directory.ReadPath(Root + "/my tune b.mld"), "b again\r\n");
    EXPECT_EQ(Directory.ReadPath(Root + "/my tune a.mld"), "a\r\n");
    EXPECT_FALSE(std::filesystem::exists(Root + "/SONG~1.MLD"));
}

// An alias whose file is gone still names it: a look-alike listed meanwhile gets another, and a
// create through the old alias makes the gone file again instead of writing over the look-alike.
TEST_F(DosNames, AnAliasOfAFileThatIsGoneIsNotHandedToALookAlike) {
    MakeFile(Root + "/my tune b.mld", "b");
    Host.Run([&] {
        EXPECT_EQ(FirstLine("MYTUNE~1.MLD"), "b");
        std::filesystem::remove(Root + "/my tune b.mld");
        MakeFile(Root + "/my tune c.mld", "c");
        EXPECT_EQ(List("*.*"), std::vector<std::string>{"MYTUNE~2.MLD"});
        TextFile file;
        FileCreate(file, "MYTUNE~1.MLD");
        FileWriteLine(file, "b again");
        ASSERT_TRUE(FileClose(file));
        EXPECT_EQ(FirstLine("MYTUNE~2.MLD"), "c");
    });
    EXPECT_EQ(Directory.ReadPath(Root + "/my tune c.mld"), "c\r\n");
    EXPECT_EQ(Directory.ReadPath(Root + "/my tune b.mld"), "b again\r\n");
}

TEST_F(DosNames, OpenAndCreateReportDosErrors) {
    std::filesystem::create_directory(Root + "/Sub Dir");
    MakeFile(Root + "/SONG.MLD", "song");
    ASSERT_EQ(mkfifo((Root + "/PIPE").c_str(), 0644), 0);
    ASSERT_EQ(symlink("nowhere", (Root + "/DANGLING").c_str()), 0);
    Host.Run([&] {
        struct ErrorCase {
            const char* Name;
            uint8_t OnOpen;
            uint8_t OnCreate;
        };
        const ErrorCase cases[] = {
            {"MISSING.MLD", 2, 0},
            {"NODIR\\SONG.MLD", 3, 3},
            {"SONG.MLD\\X.MLD", 3, 3},  // a file is no directory
            {"Q:\\SONG.MLD", 3, 3},     // drive not ready
            {"SUBDIR~1", 5, 5},         // a directory
            {"SUBDIR~1\\", 5, 5},
            {"..", 5, 5},
            {"PIPE", 5, 5},             // no file to DOS, whatever its permissions
            {"A*B.MLD", 2, 5},          // no DOS name
            {"A|B", 2, 5},
            {".MLD", 2, 5},
        };
        for (const ErrorCase& c : cases) {
            TextFile file;
            FileOpenRead(file, c.Name);
            EXPECT_EQ(FileIOResult(), c.OnOpen) << "open " << c.Name;
            FileClose(file);
            FileCreate(file, c.Name);
            EXPECT_EQ(FileIOResult(), c.OnCreate) << "create " << c.Name;
            FileClose(file);
        }
        EXPECT_EQ(FirstLine("DANGLING"), "error 2");
    });
}

// Root reads whatever the permission bits say: as root, the reading is done by a child that has
// become nobody. Its exit code says whether it could become nobody and what the read gave.
void ReadAsNobody(ScriptedHost& host, const std::string& dosName, std::string (*firstLine)(std::string_view)) {
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
            setuid(nobody->pw_uid) != 0) {
            std::fprintf(stderr, "cannot become nobody");
            std::exit(2);
        }
    }
    std::string got;
    host.Run([&] { got = firstLine(dosName); });
    std::fprintf(stderr, "read gave [%s]", got.c_str());
    std::exit(0);
}

TEST_F(DosNames, FileWithoutReadPermissionIsAccessDenied) {
    MakeFile(Root + "/LOCKED.MLD", "locked");
    chmod((Root + "/LOCKED.MLD").c_str(), 0);
    if (geteuid() != 0) {
        Host.Run([&] { EXPECT_EQ(FirstLine("LOCKED.MLD"), "error 5"); });
        return;
    }
    // nobody must reach the file to be refused it.
    chmod(Base.c_str(), 0755);
    chmod(Root.c_str(), 0755);
    EXPECT_EXIT(ReadAsNobody(Host, "LOCKED.MLD", FirstLine), testing::ExitedWithCode(0), "read gave \\[error 5\\]");
}

TEST_F(DosNames, DotDotNeverLeavesTheDrive) {
    MakeFile(Base + "/OUTSIDE.TXT", "outside");
    MakeFile(Root + "/INSIDE.TXT", "inside");
    std::filesystem::create_directory(Root + "/SUB");
    Host.Run([&] {
        EXPECT_EQ(FirstLine("..\\OUTSIDE.TXT"), "error 2");
        EXPECT_EQ(FirstLine("C:\\..\\..\\OUTSIDE.TXT"), "error 2");
        EXPECT_EQ(FirstLine("SUB\\..\\..\\..\\INSIDE.TXT"), "inside");
        EXPECT_EQ(List("..\\..\\*.*"), (std::vector<std::string>{"INSIDE.TXT", "SUB"}));
        TextFile file;
        FileCreate(file, "..\\ESCAPE.TXT");
        FileWriteLine(file, "kept in");
        ASSERT_TRUE(FileClose(file));
    });
    EXPECT_TRUE(std::filesystem::exists(Root + "/ESCAPE.TXT"));
    EXPECT_FALSE(std::filesystem::exists(Base + "/ESCAPE.TXT"));
}

TEST_F(DosNames, OtherDrivesComeFromTheDriveMap) {
    std::filesystem::create_directory(Base + "/d");
    std::filesystem::create_directory(Base + "/e");
    MakeFile(Base + "/d/tune.mld", "on d");
    MakeFile(Base + "/e/tune.mld", "on e");
    MakeFile(Root + "/tune.mld", "on c");
    const std::string map = "D=" + Base + "/d;e=" + Base + "/e/;bad;Q=;C=" + Base + "/d";
    setenv("MELODIUM_DRIVES", map.c_str(), 1);
    Host.Run([&] {
        EXPECT_EQ(FirstLine("D:\\TUNE.MLD"), "on d");
        EXPECT_EQ(FirstLine("e:tune.mld"), "on e");
        EXPECT_EQ(FirstLine("C:\\TUNE.MLD"), "on c");  // C: stays the start directory
        EXPECT_EQ(FirstLine("TUNE.MLD"), "on c");
        EXPECT_EQ(List("D:*.*"), std::vector<std::string>{"TUNE.MLD"});
        EXPECT_EQ(List("D:\\..\\*.*"), std::vector<std::string>{"TUNE.MLD"});
        const std::pair<uint8_t, const char*> directories[] = {
            {0, "C:\\"}, {3, "C:\\"}, {4, "D:\\"}, {5, "E:\\"}};
        for (const auto& [drive, expected] : directories) {
            String255 directory;
            EXPECT_EQ(GetCurrentDirectory(drive, directory), 0) << int(drive);
            EXPECT_EQ(directory.Str(), expected);
        }
        for (const int drive : {1, 2, 6, 17, 26, 27, 255}) {
            String255 directory;
            EXPECT_EQ(GetCurrentDirectory(static_cast<uint8_t>(drive), directory), 15) << drive;
        }
        SearchRec found;
        EXPECT_EQ(FindFirst("F:*.*", 0x37, found), 15);
        EXPECT_EQ(FindFirst("Q:\\*.*", 0x37, found), 15);
        EXPECT_EQ(FirstLine("F:\\TUNE.MLD"), "error 3");
    });
    unsetenv("MELODIUM_DRIVES");
    Host.Run([&] {
        String255 directory;
        EXPECT_EQ(GetCurrentDirectory(4, directory), 15);  // read again at every machine start
        EXPECT_EQ(FirstLine("D:\\TUNE.MLD"), "error 3");
    });
}

TEST_F(DosNames, ChangesToADirectoryAreSeenAtOnce) {
    std::filesystem::create_directory(Root + "/settled");
    MakeFile(Root + "/first.txt", "first");
    MakeFile(Root + "/settled/first.txt", "first");
    // A directory untouched for an hour, whose names may be kept between uses.
    const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (Root + "/settled").c_str(), hourAgo, 0), 0);
    Host.Run([&] {
        // The start directory has just changed; on a file system with coarse times its next
        // change may leave the mtime as it is, which is shown by putting the mtime back.
        for (const bool coarseTimes : {false, true}) {
            SCOPED_TRACE(coarseTimes ? "recent, coarse times" : "settled");
            const std::string directory = coarseTimes ? "" : "SETTLED\\";
            const std::string host = Root + (coarseTimes ? "" : "/settled");
            EXPECT_EQ(FirstLine(directory + "FIRST.TXT"), "first");
            struct stat before {};
            stat(host.c_str(), &before);
            auto change = [&](auto&& action) {
                action();
                if (!coarseTimes) return;
                const timespec same[2] = {before.st_atim, before.st_mtim};
                utimensat(AT_FDCWD, host.c_str(), same, 0);
            };
            change([&] { MakeFile(host + "/one.txt", "one"); });
            EXPECT_EQ(FirstLine(directory + "ONE.TXT"), "one");
            change([&] { MakeFile(host + "/two long name.txt", "two"); });
            EXPECT_EQ(FirstLine(directory + "TWOLON~1.TXT"), "two");
            change([&] { std::filesystem::rename(host + "/one.txt", host + "/three.txt"); });
            EXPECT_EQ(FirstLine(directory + "ONE.TXT"), "error 2");
            EXPECT_EQ(FirstLine(directory + "THREE.TXT"), "one");
        }
    });
}

}  // namespace
