// The whole picker on real directories: what it draws, what each command does and what it returns,
// with the song preset and with the start-up settings.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "picker/picker_commands.h"
#include "picker/picker_settings.h"
#include "platform/dos/files.h"
#include "platform/dos/heap.h"
#include "platform/hardware/console.h"
#include "platform/hardware/scan_codes.h"
#include "platform/testhost/scripted_host.h"
#include "melodium/startup.h"
#include "tests/unit/picker/picker_test_list.h"
#include "tests/unit/temp_directory.h"
#include "toolkit/key_reader.h"

namespace {

// Runs the whole picker on real temporary directories with scripted keys and mouse, and checks the
// result, the name, the screen and the heap. A test first writes its files and queues its input,
// each item stamped with a later time, and only then calls Pick, which runs PickFile inside the
// host and photographs the screen before and after. When the queued input ends while the picker
// still waits, ScriptExhausted leaves the run, and the test examines the screen as it stood at
// that moment. A second script in the same test needs Restart first, which renews the host but
// keeps the directory's files.
struct Cells {
    std::vector<uint8_t> Bytes;
    int Column = 0, Row = 0, Start = 0, End = 0;
    bool operator==(const Cells&) const = default;
};

// The members are public because the case tables hold lambdas that take a PickFileTest& and call
// its input methods from outside the class.
class PickFileTest : public ::testing::Test {
public:
    PickFileTest() { host.Config.StartDirectory = directory.Path.string(); }
    // A fresh machine and script for another call.
    void Restart() {
        // The new host knows nothing of the old one's configuration, so the start directory must
        // be given again, and the clock starts from zero with the new script.
        host = ScriptedHost{};
        host.Config.StartDirectory = directory.Path.string();
        at = 0;
    }

    // Input, 300 ms apart so that every mouse button's pause is over before the next.
    void Key(uint8_t character, uint8_t scanCode) { host.KeyAt(at += 300, character, scanCode); }
    // An extended key; a letter's scan code makes its Alt key.
    void Extended(uint8_t scanCode) { Key(0, scanCode); }
    void Type(std::string_view text) {
        for (const char c : text) Key(static_cast<uint8_t>(c), ScanCodeOfCharacter(static_cast<uint8_t>(c)));
    }
    void Enter() { Key(13, Scan::Enter); }
    void Esc() { Key(27, Scan::Esc); }
    void Move(int right, int down) { host.MoveAt(at += 300, right, down); }
    void Wheel(int notches) { host.WheelAt(at += 300, notches); }
    // The release comes 10 ms after the press without moving the clock, so the next input still
    // follows the press by 300 ms. Button 0 is the left one, 1 the right.
    void Click(uint8_t button) {
        host.ButtonAt(at += 300, button, true);
        host.ButtonAt(at + 10, button, false);
    }

    // Takes 80 by 25 cells as pairs of character and attribute, 4000 bytes, together with the
    // cursor's place and shape. A picker that restored the text but left the cursor hidden would
    // therefore still fail the comparison.
    Cells Screen() const {
        Cells cells;
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) {
                cells.Bytes.push_back(host.CharAt(column, row));
                cells.Bytes.push_back(host.AttrAt(column, row));
            }
        cells.Column = host.CursorColumn();
        cells.Row = host.CursorRow();
        cells.Start = host.CursorStart();
        cells.End = host.CursorEnd();
        return cells;
    }

    // Runs PickFile over a screen with a line of text and the cursor at the start of row 4, as pick
    // and play calls it. The settings are the song preset unless startUp.
    void Pick(const char* mask, bool startUp = false, const std::function<void()>& settings = {}) {
        // If the script runs out, the exception leaves this function inside PickFile, so name,
        // after and freeAfter are not set. Tests that expect ScriptExhausted look at the host's
        // screen instead.
        host.Run([&] {
            StartModules();
            // The preset goes in before the test's own settings, so that these can override it.
            if (!startUp) UseSongPickerPreset();
            if (settings) settings();
            // Text on the screen makes the later comparison mean something: on a blank screen a
            // picker that merely cleared its window would pass.
            WriteText("Something that was on the screen");
            MoveCursor(1, 4);
            before = Screen();
            // Measured before the call, so that the largest free block afterwards shows whether
            // the screen copy and the entries were given back and the heap is whole again.
            heapSize = LargestFreeBlock();
            name = PickFile(mask, result).Str();
            after = Screen();
            freeAfter = LargestFreeBlock();
        });
    }
    void ExpectPicked(int16_t expectedResult, const std::string& expectedName) {
        EXPECT_EQ(result, expectedResult);
        EXPECT_EQ(name, expectedName);
        EXPECT_EQ(after, before) << "the screen and the cursor as they were";
        EXPECT_EQ(freeAfter, heapSize) << "everything released";
    }
    void ExpectRun(int column, int row, const std::string& text, uint8_t attribute) {
        ::ExpectRun(host, column, row, text, attribute);
    }

    TempDirectory directory;
    ScriptedHost host;
    // The time in milliseconds of the last input queued; each input method advances it before use.
    int64_t at = 0;
    int16_t result = -1;
    std::string name;
    Cells before, after;
    uint32_t heapSize = 0, freeAfter = 0;
};

// Six songs, one file the mask *.MLD leaves out, and a subdirectory that the song preset does not
// list.
class SongPicker : public PickFileTest {
protected:
    SongPicker() {
        for (const char* file : {"sunrise.mld", "ALARM.MLD", "polka.mld", "Long tune name.mld", "b.mld",
                                 "c.mld", "notes.txt"})
            directory.Write(file, "TONE 440 10\r\n");
        // Replaces the text written in the loop, so that this file can be told from the others by
        // its first line.
        directory.Write("Long tune name.mld", ";the long one\r\n");
        std::filesystem::create_directory(directory.File("sub"));
    }
};

TEST_F(SongPicker, FiveColumnsSortedByNameCellByCell) {
    // No input is queued, so the picker draws, waits for a key and is left there with its window
    // still on the screen.
    EXPECT_THROW(Pick("*.MLD"), ScriptExhausted);
    const uint8_t frame = 0x19, list = 0x1F, bar = 0x3B, screen = 0x07;
    ExpectRun(1, 1, "Something that was on the screen", screen);
    for (const int row : {2, 3, 4, 25}) ExpectRun(1, row, Repeat(80, ' '), screen);
    ExpectRun(1, 5, " ", screen);
    // The corner and one line character take columns 2 and 3, the path's 8 characters 4 to 11, and
    // 61 line characters reach column 72, with the right corner in 73.
    ExpectRun(2, 5, Chars({218, 196}) + "C:\\*.MLD" + Repeat(61, 196) + Chars({191}), frame);
    const char* names[] = {"ALARM.MLD", "B.MLD", "C.MLD", "LONGTU~1.MLD", "POLKA.MLD", "SUNRISE.MLD"};
    for (int row = 6; row <= 23; ++row) {
        ExpectRun(1, row, " ", screen);
        ExpectRun(2, row, Chars({179}), frame);
        ExpectRun(73, row, Chars({179}), frame);
        ExpectRun(74, row, Repeat(7, ' '), screen);
    }
    for (int i = 0; i < 6; ++i) {
        std::string cell = std::string(" ") + names[i];
        cell += Repeat(14 - static_cast<int>(cell.size()), ' ');
        // Entries run across the rows in cells of 14 columns: the sixth, SUNRISE.MLD, has i = 5
        // and so begins in column 3 of row 7.
        ExpectRun(3 + (i % 5) * 14, 6 + i / 5, cell, i == 0 ? bar : list);
    }
    ExpectRun(17, 7, Repeat(56, ' '), list);
    for (int row = 8; row <= 23; ++row) ExpectRun(3, row, Repeat(70, ' '), list);
    ExpectRun(2, 24, Chars({192}) + Repeat(70, 196) + Chars({217}), frame);
    EXPECT_EQ(host.CursorStart() & 0x20, 0x20) << "the cursor is hidden while the picker runs";
}

TEST_F(SongPicker, EnterReturnsTheFullPath) {
    Enter();
    Pick("*.MLD");
    ExpectPicked(PickChosen, "C:\\ALARM.MLD");
}

TEST_F(SongPicker, EscCancels) {
    Esc();
    Pick("*.MLD");
    ExpectPicked(PickCancelled, "");
    // The right button cancels as well.
    Restart();
    Click(1);
    Pick("*.MLD");
    ExpectPicked(PickCancelled, "");
}

// Sorted by name, five to a row, position 6 is SUNRISE.MLD, below ALARM.MLD; two steps left pass
// POLKA.MLD and end on LONGTU~1.MLD in position 4.
TEST_F(SongPicker, ArrowKeysAndTheChosenAlias) {
    Extended(Scan::Down);   // 1 -> 6
    Extended(Scan::Left);   // 5
    Extended(Scan::Left);   // 4
    Extended(Scan::Up);     // nothing: the top row
    Enter();
    Pick("*.MLD");
    ExpectPicked(PickChosen, "C:\\LONGTU~1.MLD");
}

TEST_F(SongPicker, AChosenAliasOpensTheFileItStandsFor) {
    Extended(Scan::Down);
    Extended(Scan::Left);
    Extended(Scan::Left);
    Enter();
    // The host is run directly, not through Pick, because the file has to be opened in the same
    // run, by the path just returned.
    host.Run([] {
        StartModules();
        UseSongPickerPreset();
        int16_t code = -1;
        const PickerPath chosen = PickFile("*.MLD", code);
        EXPECT_EQ(chosen.Str(), "C:\\LONGTU~1.MLD");
        TextFile song;
        FileOpenRead(song, chosen.View());
        // A failed ASSERT returns from this lambda, so a file that did not open is not read.
        ASSERT_EQ(FileIOResult(), 0);
        EXPECT_EQ(FileReadLine(song).Str(), ";the long one");
        FileClose(song);
    });
}

TEST_F(PickFileTest, MouseAndWheel) {
    // The leading zero makes the order by name the numeric one; without it S10 would come before
    // S2. Sixteen entries in five columns fill three rows and one cell of a fourth, so a step down
    // adds five, and from 12 there is no 17 to go to.
    for (int i = 1; i <= 16; ++i) directory.Write("S" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".MLD", "");
    Move(5, 0);   // right: 2
    Wheel(2);     // two notches at once: two rows down, 12
    Wheel(-1);    // 7
    Wheel(3);     // 12, then nothing more below 16
    Move(-5, 0);  // 11 is a row start: nothing
    Wheel(-1);    // 7
    Move(-5, 0);  // 6
    Click(0);     // as Enter
    Pick("*.MLD");
    ExpectPicked(PickChosen, "C:\\S06.MLD");
    EXPECT_EQ(KeyReader.MouseColumnThreshold, 3);
}

TEST_F(PickFileTest, WithoutSongsTheNameIsAsked) {
    directory.Write("notes.txt", "");
    EXPECT_THROW(Pick("*.MLD"), ScriptExhausted);
    // The dialog over the window's top, the field at once, with the no-files title.
    const uint8_t frame = 0x19;
    // The dialog is 55 columns wide: between the corners 12 line characters, the 30 of the title
    // and 11 more make 53, the width of the field below.
    ExpectRun(2, 5, Chars({201}) + Repeat(12, 205), frame);
    ExpectRun(15, 5, "  No files  - enter filename  ", 0x1E);
    ExpectRun(45, 5, Repeat(11, 205) + Chars({187}), frame);
    ExpectRun(2, 6, Chars({186}), frame);
    ExpectRun(3, 6, Repeat(53, 250), 0x70);
    ExpectRun(56, 6, Chars({186}), frame);
    ExpectRun(2, 7, Chars({200}) + Repeat(53, 205) + Chars({188}), frame);
    EXPECT_EQ(host.CursorColumn(), 3);
    EXPECT_EQ(host.CursorRow(), 6);
}

TEST_F(PickFileTest, AnswersOfTheNoFilesPrompt) {
    std::filesystem::create_directory(directory.File("sub"));
    directory.Write("sub/Some.zip", "");
    struct Case {
        std::function<void(PickFileTest&)> Answer;
        int16_t Result;
        const char* Name;
    };
    const Case cases[] = {
        {[](PickFileTest& t) { t.Esc(); }, PickNoName, ""},
        {[](PickFileTest& t) { t.Enter(); }, PickNoName, ""},
        {[](PickFileTest& t) { t.Type("tune"); t.Enter(); }, PickChosen, "C:\\TUNE"},
        {[](PickFileTest& t) { t.Type("d:\\x\\y.mld"); t.Enter(); }, PickChosen, "D:\\X\\Y.MLD"},
        // A directory is listed with *.zip; Enter takes its file.
        {[](PickFileTest& t) { t.Type("sub\\"); t.Enter(); t.Enter(); }, PickChosen, "SUB\\SOME.ZIP"},
        // A pattern that finds nothing asks again.
        {[](PickFileTest& t) { t.Type("*.XYZ"); t.Enter(); t.Esc(); }, PickNoName, ""},
    };
    for (const Case& c : cases) {
        Restart();
        c.Answer(*this);
        Pick("*.MLD");
        ExpectPicked(c.Result, c.Name);
    }
}

// With the song preset the three rows inside the box stay blank, where the start-up settings list
// Alt-C and Alt-B. The box covers the window's top five rows, and with them both rows of entries.
TEST_F(SongPicker, HelpBoxIsEmptyWithTheSongPreset) {
    Extended(Scan::F1);
    EXPECT_THROW(Pick("*.MLD"), ScriptExhausted);
    const uint8_t frame = 0x19;
    ExpectRun(2, 5, Chars({218}) + Repeat(28, 196), frame);
    ExpectRun(31, 5, " Press any key ", 0x1E);
    ExpectRun(46, 5, Repeat(27, 196) + Chars({191}), frame);
    for (int row = 6; row <= 8; ++row) ExpectRun(2, row, Chars({179}) + Repeat(70, ' ') + Chars({179}), frame);
    ExpectRun(2, 9, Chars({192}) + Repeat(70, 196) + Chars({217}), frame);
    ExpectRun(3, 10, Repeat(70, ' '), 0x1F);  // the window below the box stays
    ExpectRun(2, 24, Chars({192, 196}), frame);
}

// The x is used up by closing the box, so Right moves the bar to the second entry. If the box were
// still open, Right would close it and Enter would take ALARM.MLD.
TEST_F(SongPicker, AnyKeyClosesTheHelpBox) {
    Extended(Scan::F1);
    Type("x");
    Extended(Scan::Right);
    Enter();
    Pick("*.MLD");
    ExpectPicked(PickChosen, "C:\\B.MLD");
}

// Starting from column 13, a box of 72 columns would end in column 84, beyond the screen's 80.
TEST_F(PickFileTest, HelpBoxWithDirectoryChanges) {
    directory.Write("A.MLD", "");
    Extended(Scan::F1);
    EXPECT_THROW(Pick("*.MLD", true), ScriptExhausted);
    // Start-up window: Left 13, Top 5; the box 72 columns wide does not fit there, so from column 3.
    ExpectRun(3, 5, Chars({218}) + Repeat(28, 196), 0x17);
    ExpectRun(32, 5, " Press any key ", 0x1E);
    ExpectRun(21, 6, "Alt-C", 0x1E);
    ExpectRun(29, 6, "change to new drive/directory", 0x1F);
    ExpectRun(21, 7, "Alt-B", 0x1E);
    ExpectRun(29, 7, "backup to parent directory", 0x1F);
}

// With the start-up settings the root lists the directory A first and then X.MLD, and inside A
// stand ".." and IN.MLD. Y.TXT shows up only when a test changes the pattern.
class StartUpPicker : public PickFileTest {
protected:
    StartUpPicker() {
        std::filesystem::create_directory(directory.File("a"));
        directory.Write("a/in.mld", "");
        directory.Write("x.mld", "");
        directory.Write("y.txt", "");
    }
};

TEST_F(StartUpPicker, EnterFollowsDirectories) {
    struct Case {
        std::function<void(PickFileTest&)> Keys;
        const char* Name;
    };
    // Enter on a directory or on ".." lists it with the bar on its first entry, which is why one
    // Down is needed each time to reach the file.
    const Case cases[] = {
        {[](PickFileTest& t) { t.Enter(); t.Extended(Scan::Down); t.Enter(); }, "C:\\A\\IN.MLD"},
        {[](PickFileTest& t) { t.Enter(); t.Enter(); t.Extended(Scan::Down); t.Enter(); }, "C:\\X.MLD"},
        // Alt-B goes up from a subdirectory; at the root it does nothing.
        {[](PickFileTest& t) { t.Enter(); t.Extended(Scan::B); t.Extended(Scan::B); t.Extended(Scan::Down); t.Enter(); },
         "C:\\X.MLD"},
    };
    for (const Case& c : cases) {
        Restart();
        c.Keys(*this);
        Pick("*.MLD", true);
        ExpectPicked(PickChosen, c.Name);
    }
    Restart();
    Enter();
    // Now a single Enter returns the directory's own path, without a trailing backslash, instead
    // of listing it.
    Pick("*.MLD", true, [] { PickerSettings.ReturnDirectories = 1; });
    ExpectPicked(PickChosen, "C:\\A");
}

TEST_F(StartUpPicker, ChangeDirectoryToAMissingOneBeepsAndListsTheOldAgain) {
    Extended(Scan::C);
    Extended(Scan::D);  // in the field: clears it
    Type("c:\\none\\*.mld");
    Enter();
    Extended(Scan::Down);
    Enter();
    Pick("*.MLD", true);
    ExpectPicked(PickChosen, "C:\\X.MLD");
    // ASSERT ends the test here if there was no beep, before the lines below index the first tone.
    ASSERT_EQ(host.Tones().size(), 1u);
    EXPECT_EQ(host.Tones()[0].Hz, 800);
    EXPECT_EQ(host.Tones()[0].EndMs - host.Tones()[0].StartMs, 200);
}

TEST_F(StartUpPicker, ChangeDirectoryListsTheAnswer) {
    Extended(Scan::C);
    Extended(Scan::D);
    Type("c:\\a\\*.*");
    Enter();
    // The pattern *.* in A lists ".." first, so Down is needed to reach IN.MLD.
    Extended(Scan::Down);
    Enter();
    Pick("*.MLD", true);
    ExpectPicked(PickChosen, "C:\\A\\IN.MLD");
    EXPECT_TRUE(host.Tones().empty());
}

// A typed name without wildcards is returned as the choice, even though no such file exists; one
// with a wildcard becomes the pattern of a new listing.
TEST_F(StartUpPicker, TypedNamesAndPatterns) {
    Type("t");  // the dialog opens with the key as its text
    Type("une");
    Enter();
    Pick("*.MLD", true);
    ExpectPicked(PickChosen, "C:\\TUNE");
    Restart();
    Type("*");
    Type(".txt");
    Enter();
    Extended(Scan::Down);  // below the directory A
    Enter();
    Pick("*.MLD", true);
    ExpectPicked(PickChosen, "C:\\Y.TXT");
}

TEST_F(StartUpPicker, SortingCommands) {
    directory.Write("b.mld", "123");
    // Reading order: A (directory pass), then B.MLD and X.MLD; by name the same. Alt-O reverses.
    Extended(Scan::O);
    Enter();
    Pick("*.MLD", true);
    ExpectPicked(PickChosen, "C:\\X.MLD");
    Restart();
    Extended(Scan::N);  // already by name: nothing
    Extended(Scan::S);  // Alt-S: by size, A (0) and X.MLD (0) before B.MLD (3)
    // Reversed, the order by size puts B.MLD first. Had Alt-S done nothing, the reversed order by
    // name would have put X.MLD there, so the name returned proves the sort.
    Extended(Scan::O);
    Enter();
    Pick("*.MLD", true);
    ExpectPicked(PickChosen, "C:\\B.MLD");
}

TEST_F(PickFileTest, ViewToggleAndTallWindowFromTheKeys) {
    for (int i = 1; i <= 20; ++i) directory.Write("F" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".MLD", "");
    struct Case {
        std::function<void(PickFileTest&)> Keys;
        const char* Name;
    };
    // From entry 1, Down leads to 2 in the detail view but to 6 among five columns of names. A
    // page adds the visible rows: 1 + 8 = 9, and in the tall window 1 + 15 = 16, since a list
    // under a joint on row 9 has 15 rows above a bottom frame on row 25.
    const Case cases[] = {
        {[](PickFileTest& t) { t.Extended(Scan::Down); t.Enter(); }, "C:\\F02.MLD"},  // the detail view
        {[](PickFileTest& t) { t.Type(" "); t.Extended(Scan::Down); t.Enter(); }, "C:\\F06.MLD"},  // names
        {[](PickFileTest& t) { t.Extended(Scan::PgDn); t.Enter(); }, "C:\\F09.MLD"},  // a page of 8
        {[](PickFileTest& t) { t.Extended(Scan::Z); t.Extended(Scan::PgDn); t.Enter(); }, "C:\\F16.MLD"},  // Alt-Z: 15
    };
    for (const Case& c : cases) {
        Restart();
        c.Keys(*this);
        Pick("*.MLD", true);
        ExpectPicked(PickChosen, c.Name);
    }
}

TEST_F(StartUpPicker, ASortByTheKeyInForceDoesNothing) {
    Extended(Scan::Down);
    Extended(Scan::N);  // by name already: the bar stays on X.MLD
    Enter();
    Pick("*.MLD", true);
    ExpectPicked(PickChosen, "C:\\X.MLD");
    Restart();
    Extended(Scan::Down);
    Extended(Scan::D);  // the reading order: sorted afresh, the bar back on the first entry
    Enter();
    // Directories are returned here so that Enter on A ends the picker; otherwise it would list A
    // and go on waiting for input.
    Pick("*.MLD", true, [] { PickerSettings.ReturnDirectories = 1; });
    ExpectPicked(PickChosen, "C:\\A");
}

TEST_F(PickFileTest, NoMemoryForTheScreenCopyDrawsNothing) {
    directory.Write("A.MLD", "");
    // A copy of 25 rows of 80 cells, two bytes each, needs 4000 bytes; this heap is 16 short of
    // that.
    host.Config.HeapBytes = 25 * 160 - 16;
    Pick("*.MLD");
    EXPECT_EQ(result, PickNoMemory);
    EXPECT_EQ(name, "");
    EXPECT_EQ(after, before);
}

TEST_F(PickFileTest, MemoryShortInTheFirstListing) {
    for (const char* file : {"A.MLD", "B.MLD", "C.MLD"}) directory.Write(file, "");
    // Room for the screen copy and two entries of 32 bytes, with three files to list. A first
    // listing cut short makes the picker give up, but the screen and the heap must still be put
    // back.
    host.Config.HeapBytes = 25 * 160 + 2 * 32;
    Pick("*.MLD");
    ExpectPicked(PickNoMemory, "");
}

TEST_F(PickFileTest, MemoryShortInALaterListingCutsItShort) {
    std::filesystem::create_directory(directory.File("sub"));
    for (const char* file : {"A", "B", "C", "D", "E", "F", "G", "H"}) directory.Write(std::string("sub/") + file, "");
    // The root holds one entry, so the first listing fits. Inside SUB nine are wanted and six fit,
    // which also shows that the root's entry was released before the new listing was read.
    host.Config.HeapBytes = 25 * 160 + 6 * 32;
    Enter();
    Extended(Scan::F1);  // no room for the help box's copy: nothing happens
    EXPECT_THROW(Pick("*.*", true), ScriptExhausted);
    // "..", then as many files as there was room for.
    EXPECT_EQ(host.Row(8).substr(14, 18), "Matching files: 5 ");
    const char* listed[] = {"..", "A", "B", "C", "D", "E"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(host.Row(10 + i).substr(14, 12), listed[i] + Repeat(12 - int(strlen(listed[i])), ' '));
    EXPECT_EQ(host.Row(16).substr(14, 12), Repeat(12, ' '));
}

TEST_F(SongPicker, AMaskLongerThan80IsCut) {
    Enter();
    // Three characters and 76 more make 79, so the backslash is the 80th and the cut leaves a
    // directory alone. It does not exist, nothing is listed, and the queued Enter answers the
    // prompt for a name with an empty field.
    const std::string mask = "C:\\" + Repeat(76, 'D') + "\\*.MLD";  // the "\" at 80 is kept, the pattern lost
    Pick(mask.c_str());
    ExpectPicked(PickNoName, "");
}

}  // namespace
