// Directory searches, times, sizes, attributes and path parts, against real directories.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/dos/directories.h"
#include "platform/testhost/scripted_host.h"
#include "tests/unit/temp_directory.h"

namespace {

// Gives each test an empty temporary directory that the host shows as drive C. Tests build their
// files with host calls and host paths, then search them with DOS patterns inside Host.Run.
class Directories : public ::testing::Test {
protected:
    // The start directory has to be in the configuration before Run, so it is set here and not in
    // the tests.
    void SetUp() override { Host.Config.StartDirectory = Root; }

    // The name is a host path below Root, kept in the case given. A parent directory must already
    // exist, since a stream that fails to open is not reported here.
    void MakeFile(const std::string& name, const std::string& text = "") {
        std::ofstream(Root + "/" + name, std::ios::binary) << text;
    }
    void MakeDirectory(const std::string& name) { std::filesystem::create_directory(Root + "/" + name); }

    // Every hit of a search as "NAME attr", in the order found.
    static std::vector<std::string> List(std::string_view pattern, uint8_t attributes) {
        // FindFirst starts the search in found and FindNext carries it on from there. Any result
        // other than 0 ends the loop, so a bad path and a search without hits both give an empty
        // list; tests that care about the difference call FindFirst themselves.
        std::vector<std::string> hits;
        SearchRec found;
        for (uint8_t result = FindFirst(pattern, attributes, found); result == 0;
             result = FindNext(found)) {
            char attribute[8];
            snprintf(attribute, sizeof attribute, " %02X", found.Attr);
            hits.push_back(found.Name.Str() + attribute);
        }
        return hits;
    }
    static std::vector<std::string> Names(std::string_view pattern, uint8_t attributes = 0) {
        std::vector<std::string> names;
        // Cuts each hit at its first space, which takes the attribute off: "SUB 10" becomes "SUB".
        for (const std::string& hit : List(pattern, attributes)) names.push_back(hit.substr(0, hit.find(' ')));
        return names;
    }

    // The order of these members matters: Root is initialised from Directory, and on destruction
    // the host goes first, while the directory still exists.
    TempDirectory Directory;
    std::string Root = Directory.Path.string();
    ScriptedHost Host;
};

using NameList = std::vector<std::string>;

TEST_F(Directories, WildcardsFollowDosRulesOnTheEightThreeNames) {
    for (const char* name : {"A", "AB", "ABC.TXT", "ABCDEFGH.MLD", "B.M", "README", "x.mld"})
        MakeFile(name);
    Host.Run([&] {
        const std::pair<const char*, NameList> cases[] = {
            {"*.*", {"A", "AB", "ABC.TXT", "ABCDEFGH.MLD", "B.M", "README", "X.MLD"}},
            {"????????.???", {"A", "AB", "ABC.TXT", "ABCDEFGH.MLD", "B.M", "README", "X.MLD"}},
            {"*", {"A", "AB", "README"}},  // no extension given: only names without one
            {"*.", {"A", "AB", "README"}},
            {"?", {"A"}},
            {"A?", {"A", "AB"}},           // "?" also matches the padding
            {"A*", {"A", "AB"}},
            {"A*.*", {"A", "AB", "ABC.TXT", "ABCDEFGH.MLD"}},
            {"A*Z.T*", {"ABC.TXT"}},       // nothing counts after a "*"
            {"*.MLD", {"ABCDEFGH.MLD", "X.MLD"}},
            {"*.m", {"B.M"}},
            {"*.M??", {"ABCDEFGH.MLD", "B.M", "X.MLD"}},
            {"ABCDEFGHIJ.MLDX", {"ABCDEFGH.MLD"}},  // cut to 8 and 3 like the names
            {"abc.txt", {"ABC.TXT"}},
            {"X.MLD", {"X.MLD"}},
            {"C:\\*.MLD", {"ABCDEFGH.MLD", "X.MLD"}},
            {"C:?.*", {"A", "B.M", "X.MLD"}},
            {"NONE.*", {}},
            {"", {}},
        };
        for (const auto& [pattern, expected] : cases) EXPECT_EQ(Names(pattern), expected) << pattern;
    });
}

// Hidden and directory entries appear only if the mask has their bit, while read-only and archive
// bits in the mask change nothing. The directory .secret has both 0x10 and 0x02, so it is missing
// under 0x10 alone and appears under 0x37. Hits come in host-name order, which puts the names with
// a leading dot before LOCKED.TXT although they are shown as HIDDEN~1 and SECRET~1.
TEST_F(Directories, AttributeMasksChooseHiddenAndDirectoryEntries) {
    MakeFile("plain.txt");
    MakeFile("locked.txt");
    // Without write permission the file shows the read-only bit: 0x20 + 0x01 = 21.
    chmod((Root + "/locked.txt").c_str(), 0444);
    MakeFile(".hidden");
    MakeDirectory("sub");
    MakeDirectory(".secret");
    Host.Run([&] {
        const std::pair<uint8_t, NameList> cases[] = {
            {0x00, {"LOCKED.TXT 21", "PLAIN.TXT 20"}},
            {0x20, {"LOCKED.TXT 21", "PLAIN.TXT 20"}},
            {0x02, {"HIDDEN~1 22", "LOCKED.TXT 21", "PLAIN.TXT 20"}},
            {0x10, {"LOCKED.TXT 21", "PLAIN.TXT 20", "SUB 10"}},
            {0x31, {"LOCKED.TXT 21", "PLAIN.TXT 20", "SUB 10"}},
            {0x37, {"HIDDEN~1 22", "SECRET~1 12", "LOCKED.TXT 21", "PLAIN.TXT 20", "SUB 10"}},
        };
        for (const auto& [mask, expected] : cases) EXPECT_EQ(List("*.*", mask), expected) << int(mask);
    });
}

TEST_F(Directories, DotEntriesOnlyInSubdirectories) {
    MakeDirectory("sub");
    MakeFile("sub/tune.mld");
    MakeDirectory("sub/deeper");
    Host.Run([&] {
        // Even a mask that admits directories shows no dot entries here, because the start
        // directory is the root of the drive.
        EXPECT_EQ(List("*.*", 0x37), NameList{"SUB 10"});
        EXPECT_EQ(List("\\SUB\\*.*", 0x10), (NameList{". 10", ".. 10", "DEEPER 10", "TUNE.MLD 20"}));
        EXPECT_EQ(List("SUB\\DEEPER\\*", 0x10), (NameList{". 10", ".. 10"}));
        // The dot entries count as directories, so a mask of 0 drops them, and the pattern *.MLD
        // drops them whatever the mask.
        EXPECT_EQ(Names("SUB\\*.*", 0x00), NameList{"TUNE.MLD"});
        EXPECT_EQ(Names("SUB\\*.MLD", 0x10), NameList{"TUNE.MLD"});
        EXPECT_EQ(Names("SUB\\..", 0x10), NameList{".."});
        EXPECT_EQ(Names("C:\\.", 0x10), NameList{});
    });
}

// A local time as the host keeps it, and what DOS shows of it.
struct TimeCase {
    // Written to the file as its modification time. Shown differs from it where the seconds are
    // odd or the year is outside 1980 to 2107, the range of a seven-bit year counted from 1980.
    int Year, Month, Day, Hour, Minute, Second;
    DateTime Shown;
};

TEST_F(Directories, TimesArePackedInLocalTimeWithinTheDosRange) {
    const TimeCase cases[] = {
        {2024, 7, 15, 13, 45, 31, {2024, 7, 15, 13, 45, 30}},   // seconds in steps of two
        {1999, 12, 31, 23, 59, 58, {1999, 12, 31, 23, 59, 58}},
        {1980, 1, 1, 0, 0, 0, {1980, 1, 1, 0, 0, 0}},
        {2107, 12, 31, 23, 59, 59, {2107, 12, 31, 23, 59, 58}},
        {1979, 6, 1, 12, 0, 0, {1980, 1, 1, 0, 0, 0}},           // before DOS dates: the first
        {1970, 1, 2, 0, 0, 0, {1980, 1, 1, 0, 0, 0}},
        {2108, 1, 1, 0, 0, 0, {2107, 12, 31, 23, 59, 58}},       // after them: the last
    };
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const std::string name = "T" + std::to_string(i);
        // The file is made before its time is set, since writing it later would replace the time.
        MakeFile(name);
        struct tm local {};
        // The C library counts years from 1900 and months from 0.
        local.tm_year = cases[i].Year - 1900;
        local.tm_mon = cases[i].Month - 1;
        local.tm_mday = cases[i].Day;
        local.tm_hour = cases[i].Hour;
        local.tm_min = cases[i].Minute;
        local.tm_sec = cases[i].Second;
        // Lets mktime work out whether daylight saving time applies. A fixed 0 would move the July
        // case by an hour in zones that have it.
        local.tm_isdst = -1;
        const time_t when = mktime(&local);
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (Root + "/" + name).c_str(), times, 0), 0);
    }
    Host.Run([&] {
        for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
            SearchRec found;
            ASSERT_EQ(FindFirst("T" + std::to_string(i), 0, found), 0);
            const DateTime shown = UnpackTime(found.Time);
            const DateTime& expected = cases[i].Shown;
            EXPECT_EQ(std::vector<int>({shown.Year, shown.Month, shown.Day, shown.Hour, shown.Minute,
                                        shown.Second}),
                      std::vector<int>({expected.Year, expected.Month, expected.Day, expected.Hour,
                                        expected.Minute, expected.Second}))
                << cases[i].Year;
        }
    });
}

// From the top the fields are seven bits of year from 1980, four of month, five of day, five of
// hour, six of minute and five of seconds in twos. Nothing is checked or corrected: all bits set
// gives month 15 and 31 * 2 = 62 seconds, so a caller must be ready for values that are no date.
TEST_F(Directories, UnpackTimeTakesTheBitsAsTheyStand) {
    const std::pair<uint32_t, std::vector<int>> cases[] = {
        {0x00210000, {1980, 1, 1, 0, 0, 0}},
        {(44u << 25 | 7u << 21 | 15u << 16) | (13u << 11 | 45u << 5 | 15u), {2024, 7, 15, 13, 45, 30}},
        {0xFFFFFFFF, {2107, 15, 31, 31, 63, 62}},  // no date, but each field as stored
        {13u << 21, {1980, 13, 0, 0, 0, 0}},
    };
    for (const auto& [packed, expected] : cases) {
        const DateTime t = UnpackTime(packed);
        EXPECT_EQ(std::vector<int>({t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second}), expected)
            << std::hex << packed;
    }
}

TEST_F(Directories, SizesAreClampedAndDirectoriesHaveNone) {
    MakeFile("small.txt", "12345");
    MakeDirectory("sub");
    const int huge = open((Root + "/huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(huge, 0);
    // 3 GiB does not fit a signed 32-bit size and would turn into a negative number if merely cut
    // to 32 bits. The search reports 0x7FFFFFFF in its place, the same value as for edge.bin,
    // which has exactly that size.
    ASSERT_EQ(ftruncate(huge, 3LL << 30), 0);  // sparse: takes no room on the disk
    close(huge);
    MakeFile("edge.bin");
    // This call needs an existing file, hence the MakeFile before it.
    ASSERT_EQ(truncate((Root + "/edge.bin").c_str(), 0x7FFFFFFF), 0);
    Host.Run([&] {
        const std::pair<const char*, int32_t> cases[] = {
            {"SMALL.TXT", 5}, {"SUB", 0}, {"HUGE.BIN", 0x7FFFFFFF}, {"EDGE.BIN", 0x7FFFFFFF}};
        for (const auto& [name, size] : cases) {
            SearchRec found;
            ASSERT_EQ(FindFirst(name, 0x10, found), 0) << name;
            EXPECT_EQ(found.Size, size) << name;
        }
    });
}

// Links are followed: one to a file or directory is listed as what it points to, under its own
// name. The pipe, the link to a missing name and the link to itself lead to neither and are left
// out without ending the search.
TEST_F(Directories, OnlyFilesAndDirectoriesThatStillExistAreListed) {
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) MakeFile(name, "abc");
    MakeDirectory("dir");
    ASSERT_EQ(mkfifo((Root + "/PIPE").c_str(), 0644), 0);
    ASSERT_EQ(symlink("A.TXT", (Root + "/TOFILE").c_str()), 0);
    ASSERT_EQ(symlink("dir", (Root + "/TODIR").c_str()), 0);
    ASSERT_EQ(symlink(".", (Root + "/LOOP").c_str()), 0);
    ASSERT_EQ(symlink("MISSING", (Root + "/DANGLING").c_str()), 0);
    ASSERT_EQ(symlink("SELF", (Root + "/SELF").c_str()), 0);
    Host.Run([&] {
        SearchRec found;
        ASSERT_EQ(FindFirst("*.*", 0x10, found), 0);
        EXPECT_EQ(found.Name.Str(), "A.TXT");
        // B.TXT was there when the search began. FindNext must pass over it and go on to C.TXT,
        // not return it or stop.
        std::filesystem::remove(Root + "/B.TXT");  // gone between two steps of the search
        NameList rest;
        while (FindNext(found) == 0) rest.push_back(found.Name.Str() + (found.Attr == 0x10 ? "\\" : ""));
        // In host-name order, where lower case comes after upper case.
        EXPECT_EQ(rest, (NameList{"C.TXT", "LOOP\\", "TODIR\\", "TOFILE", "DIR\\"}));
        EXPECT_EQ(FindNext(found), 18);
        // LOOP points to the directory it is in, so a path through it three times still ends in
        // the root. B.TXT is gone by now, and the mask of 0 keeps the directories out.
        EXPECT_EQ(Names("LOOP\\LOOP\\LOOP\\*.TXT"), (NameList{"A.TXT", "C.TXT"}));
        ASSERT_EQ(FindFirst("TOFILE", 0, found), 0);
        // The size is that of A.TXT with its three bytes, not the length of the link's text.
        EXPECT_EQ(found.Size, 3);
    });
}

// The state of a search belongs to its SearchRec, so starting and finishing an inner search leaves
// the outer one in its place. That is what lets a caller search a subdirectory in the middle of a
// listing.
TEST_F(Directories, SearchesRunSideBySideAndEndCleanly) {
    MakeFile("ONE.MLD");
    MakeFile("TWO.MLD");
    MakeDirectory("SUB");
    MakeFile("SUB/THREE.MLD");
    Host.Run([&] {
        SearchRec outer, inner;
        ASSERT_EQ(FindFirst("*.MLD", 0, outer), 0);
        ASSERT_EQ(FindFirst("SUB\\*.MLD", 0, inner), 0);
        EXPECT_EQ(outer.Name.Str(), "ONE.MLD");
        EXPECT_EQ(inner.Name.Str(), "THREE.MLD");
        EXPECT_EQ(FindNext(inner), 18);
        ASSERT_EQ(FindNext(outer), 0);
        EXPECT_EQ(outer.Name.Str(), "TWO.MLD");
        EXPECT_EQ(FindNext(outer), 18);
        // A finished search keeps answering 18 however often it is asked.
        EXPECT_EQ(FindNext(outer), 18);
        SearchRec never;
        // A record that was never given to FindFirst acts like a finished search.
        EXPECT_EQ(FindNext(never), 18);
    });
}

TEST_F(Directories, BadPathsAndDirectoryNamesAsPatterns) {
    MakeFile("SONG.MLD");
    MakeDirectory("SUB");
    Host.Run([&] {
        SearchRec found;
        // 3 means the path is bad: its directory is missing, is a file or has a character DOS does
        // not allow, or the name has a second dot. 18 means the path holds but nothing matches;
        // SUB is in this group because the mask of 0 leaves out directories.
        const std::pair<const char*, uint8_t> cases[] = {
            {"NODIR\\*.*", 3}, {"SONG.MLD\\*.*", 3}, {"A|B\\*.*", 3}, {"SONG.M.D", 3},
            {"C:\\", 18},      {"C:", 18},           {"SUB", 18},      {"MISSING.MLD", 18}};
        for (const auto& [pattern, result] : cases)
            EXPECT_EQ(FindFirst(pattern, 0, found), result) << pattern;
        // What FileExists asks: every attribute, so directories count.
        ASSERT_EQ(FindFirst("SUB", AnyFileAttributes, found), 0);
        EXPECT_EQ(found.Attr, DirectoryAttribute);
    });
}

// SplitPath works on the text alone, so no host run is needed and the paths need not exist. In
// these cases the three parts joined together give the path back: the directory keeps its final
// separator and the extension its dot. A dot inside the directory part does not count, so \A.B\C
// has no extension.
TEST_F(Directories, SplitPathAtTheLastBackslashOrColonAndTheLastDot) {
    struct SplitCase {
        const char* Path;
        const char* Directory;
        const char* Name;
        const char* Extension;
    };
    const SplitCase cases[] = {
        {"C:\\SONGS\\TUNE.MLD", "C:\\SONGS\\", "TUNE", ".MLD"},
        {"TUNE.MLD", "", "TUNE", ".MLD"},
        {"TUNE", "", "TUNE", ""},
        {"C:TUNE.MLD", "C:", "TUNE", ".MLD"},
        {"\\A.B\\C", "\\A.B\\", "C", ""},
        {"A.B.C", "", "A.B", ".C"},
        {"C:\\", "C:\\", "", ""},
        {"TUNE.", "", "TUNE", "."},
        {"", "", "", ""},
    };
    // The path is added to each message because many cases expect the same parts.
    for (const SplitCase& c : cases) {
        const PathParts parts = SplitPath(c.Path);
        EXPECT_EQ(parts.Directory.Str(), c.Directory) << c.Path;
        EXPECT_EQ(parts.Name.Str(), c.Name) << c.Path;
        EXPECT_EQ(parts.Extension.Str(), c.Extension) << c.Path;
    }
}

}  // namespace
