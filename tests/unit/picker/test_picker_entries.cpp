// The picker's listing: masks split into directory and pattern, directory names, the
// reading of real directories and the text of an entry in both views.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "picker/entry_list.h"
#include "platform/dos/heap.h"
#include "platform/testhost/scripted_host.h"
#include "tests/unit/picker/picker_test_list.h"
#include "tests/unit/temp_directory.h"

namespace {

using Names = std::vector<std::string>;

TEST(PickerEntries, SplitSpec) {
    TempDirectory other;
    setenv("MELODIUM_DRIVES", ("D=" + other.Path.string()).c_str(), 1);
    TempDirectory start;
    std::filesystem::create_directory(start.File("SONGS"));
    ScriptedHost host;
    host.Config.StartDirectory = start.Path.string();
    struct Case {
        const char* Spec;
        const char* Directory;
        const char* Pattern;
    };
    const Case cases[] = {
        {"*.MLD", "C:\\SONGS\\", "*.MLD"},            // a bare pattern: the start directory
        {"TUNE", "C:\\SONGS\\", "TUNE"},
        {"C:*.MLD", "C:\\", "*.MLD"},                 // a drive: its current directory
        {"c:*.MLD", "C:\\", "*.MLD"},
        {"D:*.MLD", "D:\\", "*.MLD"},
        {"C:", "C:\\", ""},                           // nothing after the colon finds nothing
        {"Q:*.MLD", "C:\\SONGS\\", "*.MLD"},          // a drive that is not ready
        {"C:\\TUNES\\", "C:\\TUNES\\", "*.zip"},      // a directory alone
        {"\\TUNES\\*.MLD", "\\TUNES\\", "*.MLD"},     // no drive: the path is kept
        {"C:\\A\\ABCDEFGHIJKLMNOP", "C:\\A\\", "ABCDEFGHIJKL"},
        {"AB:C", "", "AB:C"},                         // a colon elsewhere than second
        {"\\", "\\", "*.zip"},
    };
    host.Run([&] {
        for (const Case& c : cases) {
            Picker = PickerStateRecord{};
            Picker.StartDirectory = "C:\\SONGS";
            Picker.Spec = c.Spec;
            SplitSpec();
            EXPECT_EQ(Picker.Directory.Str(), c.Directory) << c.Spec;
            EXPECT_EQ(Picker.Pattern.Str(), c.Pattern) << c.Spec;
        }
    });
    unsetenv("MELODIUM_DRIVES");
}

TEST(PickerEntries, DirectoryNames) {
    EXPECT_EQ(WithBackslash("").Str(), "\\");
    EXPECT_EQ(WithBackslash("C:\\A").Str(), "C:\\A\\");
    EXPECT_EQ(WithBackslash("C:\\A\\").Str(), "C:\\A\\");
    EXPECT_EQ(WithoutBackslash("C:\\A\\").Str(), "C:\\A");
    EXPECT_EQ(WithoutBackslash("C:\\A").Str(), "C:\\A");
    EXPECT_EQ(ParentDirectory("C:\\A\\B\\").Str(), "C:\\A\\");
    EXPECT_EQ(ParentDirectory("C:\\A\\").Str(), "C:\\");
    EXPECT_EQ(ParentDirectory("C:\\A").Str(), "C:\\");
    EXPECT_EQ(ParentDirectory("C:\\").Str(), "");  // a drive's root has nothing above it
    Picker.Directory = "C:\\A\\";
    EXPECT_EQ(SubDirectory("B").Str(), "C:\\A\\B\\");
}

// The detail line's columns: name, size, blanks, month, day and year, blanks, time, attributes.
std::string Line(const std::vector<std::string>& fields) {
    std::string line;
    for (const std::string& field : fields) line += field;
    return line;
}

TEST(PickerEntries, EntryLineInBothViews) {
    struct Case {
        TestEntry Entry;
        std::string Names;
        std::string Details;
    };
    const std::string gap = "    ";
    const Case cases[] = {
        {{"ABCDEFGH.MLD", 123456789, PackedTime(2026, 3, 7, 13, 5)},  // 8+3 fills the name field
         "ABCDEFGH.MLD", Line({"ABCDEFGH.MLD", "12345678", gap, "Mar ", "07,2026", gap, " 1:05p", "  ", "   A"})},
        {{"README", 0, PackedTime(2000, 0, 15, 0, 0)},  // month 0 has no text; hour 0 is " 0" a.m.
         "README      ", Line({"README      ", "       0", gap, "15,2000", gap, " 0:00a", "  ", "   A"})},
        {{"X.TXT", 42, PackedTime(1999, 13, 1, 12, 30), 0x27},  // month 13; hour 12 is a.m.
         "X.TXT       ", Line({"X.TXT       ", "      42", gap, "01,1999", gap, "12:30a", "  ", "RHSA"})},
        {{"SUB", 0, PackedTime(2107, 12, 31, 23, 59), DirectoryAttribute},
         "SUB         ", Line({"SUB         ", "   <DIR>", gap, "Dec ", "31,2107", gap, "11:59p", "  ", "    "})},
        {{"TUNE.MLD", 77, PackedTime(2024, 6, 9, 13, 0), ReadOnlyAttribute | ArchiveAttribute},  // 13 is 1 p.m.
         "TUNE.MLD    ", Line({"TUNE.MLD    ", "      77", gap, "Jun ", "09,2024", gap, " 1:00p", "  ", "R  A"})},
    };
    ScriptedHost host;
    host.Run([&] {
        for (const Case& c : cases) {
            MakeListing({c.Entry});
            const FileEntry& entry = *EntryAt(1);
            Picker.Detailed = false;
            EXPECT_EQ(EntryLine(entry).Str(), c.Names);
            Picker.Detailed = true;
            EXPECT_EQ(EntryLine(entry).Str(), c.Details);
        }
    });
    EXPECT_EQ(cases[0].Details.size(), 51u);
    EXPECT_EQ(cases[1].Details.size(), 47u);
}

class PickerScan : public ::testing::Test {
protected:
    PickerScan() { host.Config.StartDirectory = directory.Path.string(); }

    // What a scan of the directory (a DOS path) with the pattern lists, in reading order.
    Names Scan(const char* dosDirectory, const char* pattern) {
        Names names;
        host.Run([&] {
            StartModules();
            settings(PickerSettings);
            MakeListing({});
            Picker.Directory = dosDirectory;
            Picker.Pattern = pattern;
            ScanDirectory();
            for (int position = 1; position <= Picker.EntryCount; ++position) {
                const FileEntry& entry = *EntryAt(position);
                EXPECT_EQ(entry.Sequence, position);
                names.push_back(EntryName(position).Str());
            }
            counts = {Picker.EntryCount, Picker.DirectoryCount, Picker.TotalBytes};
            FreeEntries();
        });
        return names;
    }

    struct Counts {
        int Entries = 0, Directories = 0;
        int32_t Bytes = 0;
        bool operator==(const Counts&) const = default;
    };

    TempDirectory directory;
    ScriptedHost host;
    Counts counts;
    std::function<void(PickerSettingsRecord&)> settings = [](PickerSettingsRecord&) {};
};

TEST_F(PickerScan, DirectoriesFirstThenMatchingFilesWithAliases) {
    std::filesystem::create_directories(directory.File("sub/deeper"));
    std::filesystem::create_directory(directory.File("zoo"));
    directory.Write("b.mld", "12345");
    directory.Write("A.MLD", "1");
    directory.Write("notes.txt", "x");
    directory.Write("Long song name.mld", "123");
    directory.Write(".hidden.mld", "");
    directory.Write("sub/IN.MLD", "12");
    // Start-up settings: directories are listed, whatever the pattern; then the files in the order
    // the directory gives them (by host name).
    EXPECT_EQ(Scan("C:\\", "*.MLD"), (Names{"SUB", "ZOO", "A.MLD", "LONGSO~1.MLD", "B.MLD"}));
    EXPECT_EQ(counts, (Counts{5, 2, 9}));
    // "." never; ".." first in a subdirectory, counted as a directory.
    EXPECT_EQ(Scan("C:\\SUB\\", "*.MLD"), (Names{"..", "DEEPER", "IN.MLD"}));
    EXPECT_EQ(counts, (Counts{3, 2, 2}));
    settings = [](PickerSettingsRecord& s) { s.AttributeMask = 0x10; };
    EXPECT_EQ(Scan("C:\\", "*.MLD"), (Names{"SUB", "ZOO"}));
    // The song preset's mask has no directory bit, although it would return directories.
    settings = [](PickerSettingsRecord&) { UseSongPickerPreset(); };
    EXPECT_EQ(Scan("C:\\", "*.MLD"), (Names{"A.MLD", "LONGSO~1.MLD", "B.MLD"}));
    settings = [](PickerSettingsRecord& s) { s.AllowDirectoryChange = 0; s.ReturnDirectories = 0; };
    EXPECT_EQ(Scan("C:\\", "*.MLD"), (Names{"A.MLD", "LONGSO~1.MLD", "B.MLD"}));
    // Hidden files come when their bit is asked for.
    settings = [](PickerSettingsRecord& s) { s.AttributeMask = 0x22; };
    EXPECT_EQ(Scan("C:\\", "*.MLD"), (Names{"HIDDEN~1.MLD", "A.MLD", "LONGSO~1.MLD", "B.MLD"}));
    // A missing directory or drive lists nothing.
    EXPECT_EQ(Scan("C:\\NONE\\", "*.MLD"), Names{});
    EXPECT_EQ(Scan("Q:\\", "*.*"), Names{});
}

TEST_F(PickerScan, ReadingStopsBeforeTheHeapRunsOut) {
    for (const char* name : {"A.MLD", "B.MLD", "C.MLD", "D.MLD", "E.MLD"}) directory.Write(name, "");
    struct Case {
        uint32_t HeapBytes;
        Names Listed;
    };
    const Case cases[] = {
        {5 * 32, {"A.MLD", "B.MLD", "C.MLD", "D.MLD", "E.MLD"}},
        {4 * 32, {"A.MLD", "B.MLD", "C.MLD", "D.MLD"}},  // no room left to look for the fifth
        {2 * 32, {"A.MLD", "B.MLD"}},
        {63, {}},  // not even room for two: nothing is read
    };
    settings = [](PickerSettingsRecord& s) { s.AttributeMask = 0x20; };
    for (const Case& c : cases) {
        host.Config.HeapBytes = c.HeapBytes;
        bool outOfMemory = false;
        Names listed;
        host.Run([&] {
            StartModules();
            OutOfMemory = false;
            MakeListing({});
            Picker.Directory = "C:\\";
            Picker.Pattern = "*.MLD";
            ScanDirectory();
            listed = ListedNames();
            outOfMemory = OutOfMemory;
            FreeEntries();
            EXPECT_EQ(LargestFreeBlock(), c.HeapBytes / 16 * 16);
        });
        EXPECT_EQ(listed, c.Listed) << c.HeapBytes;
        EXPECT_EQ(outOfMemory, c.HeapBytes < 6 * 32) << c.HeapBytes;
    }
}

TEST(PickerEntries, EntryAtCountsFromEitherEnd) {
    ScriptedHost host;
    host.Run([] {
        MakeListing({{"A"}, {"B"}, {"C"}});
        EXPECT_EQ(ListedNames(), (Names{"A", "B", "C"}));
        EXPECT_EQ(EntryName(0).Str(), "A");
        Picker.Forward = false;
        EXPECT_EQ(ListedNames(), (Names{"C", "B", "A"}));
        EXPECT_EQ(AttributeLetters(0xFF).Str(), "RHSA");
        EXPECT_EQ(AttributeLetters(0x18).Str(), "    ");
        FreeEntries();
        EXPECT_EQ(Picker.Head, nullptr);
    });
}

}  // namespace
