// The picker's window: where it lies for the settings and the screen, and what it draws, cell by
// cell: frame, shadow, header, path, entries and the bar.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "picker/list_view.h"
#include "picker/picker_display.h"
#include "platform/testhost/scripted_host.h"
#include "tests/unit/picker/picker_test_list.h"
#include "toolkit/screen_writer.h"

namespace {

// Checks where the picker's window lies and what it paints, by running the drawing code on a
// scripted host and reading back either numbers or screen cells. The geometry test changes a few
// settings on top of the start-up values, calls ComputeGeometry and gathers the resulting Picker
// fields in one comparable, printable value. The drawing tests go through a fixture whose Draw
// fills the shared Picker and PickerSettings records, computes the geometry and then paints. Cells
// are compared after the run has ended, from the screen the host keeps.
struct Geometry {
    int Left, Right, Top, ListTop, Bottom, VisibleRows, ColumnCount;
    bool operator==(const Geometry&) const = default;
};
// GoogleTest picks this operator up when a comparison fails, so the message reads like "2,73
// 5/5/24 rows 18 columns 5" instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Geometry& g) {
    return out << g.Left << "," << g.Right << " " << g.Top << "/" << g.ListTop << "/" << g.Bottom << " rows "
               << g.VisibleRows << " columns " << g.ColumnCount;
}

TEST(PickerDisplay, ComputeGeometry) {
    struct Case {
        const char* What;
        std::function<void(PickerSettingsRecord&)> Settings;
        bool Detailed;
        Geometry Expected;
        int ScreenRows = 25;
    };
    const auto none = [](PickerSettingsRecord&) {};
    // Bottom is ListTop + VisibleRows + 1, as in 9 + 8 + 1 = 18. With a header ListTop lies four
    // rows below Top; without one the two are equal. The detail view is 55 columns wide, the name
    // view 14 for each column plus 2 for the frame, so five columns give 72 and the centred window
    // runs from 4 to 75.
    const Case cases[] = {
        {"song preset", [](PickerSettingsRecord&) { UseSongPickerPreset(); }, false, {2, 73, 5, 5, 24, 18, 5}},
        {"start-up defaults", none, true, {13, 67, 5, 9, 18, 8, 1}},
        {"start-up name view, centred", none, false, {4, 75, 5, 9, 18, 8, 5}},
        {"WindowLeft 40 pulled left", [](PickerSettingsRecord& s) { s.WindowLeft = 40; }, false, {9, 80, 5, 9, 18, 8, 5}},
        {"WindowLeft 81 centres", [](PickerSettingsRecord& s) { s.WindowLeft = 81; }, true, {13, 67, 5, 9, 18, 8, 1}},
        {"ListRows 23 without header moves up",
         [](PickerSettingsRecord& s) { s.ListRows = 23; s.WindowTop = 5; s.ShowHeader = 0; }, true,
         {13, 67, 1, 1, 25, 23, 1}},
        {"ListRows 24 is taken as 8", [](PickerSettingsRecord& s) { s.ListRows = 24; }, true, {13, 67, 5, 9, 18, 8, 1}},
        {"WindowTop 23 leaves no room for the header", [](PickerSettingsRecord& s) { s.WindowTop = 23; }, true,
         {13, 67, 16, 16, 25, 8, 1}},
        {"WindowTop 24 is taken as 5", [](PickerSettingsRecord& s) { s.WindowTop = 24; }, true, {13, 67, 5, 9, 18, 8, 1}},
        {"a header and 23 rows: clamped to the screen, rows lost",
         [](PickerSettingsRecord& s) { s.ListRows = 23; }, true, {13, 67, 1, 5, 25, 19, 1}},
        {"Columns 9 clamped to 5", [](PickerSettingsRecord& s) { s.Columns = 9; }, false, {4, 75, 5, 9, 18, 8, 5}},
        {"Columns 0 clamped to 1", [](PickerSettingsRecord& s) { s.Columns = 0; }, false, {32, 47, 5, 9, 18, 8, 1}},
        {"50 rows", [](PickerSettingsRecord& s) { s.WindowTop = 40; }, true, {13, 67, 37, 41, 50, 8, 1}, 50},
    };
    // The settings are global, so StartModules has to run before each case changes them; otherwise
    // the song preset of the first case would still hold in the second.
    for (const Case& c : cases) {
        ScriptedHost host;
        host.Config.ConsoleRows = c.ScreenRows;
        Geometry got{};
        host.Run([&] {
            StartModules();
            c.Settings(PickerSettings);
            Picker = PickerStateRecord{};
            Picker.Detailed = c.Detailed;
            ComputeGeometry();
            got = {Picker.Left, Picker.Right, Picker.Top, Picker.ListTop, Picker.Bottom, Picker.VisibleRows,
                   Picker.ColumnCount};
        });
        EXPECT_EQ(got, c.Expected) << c.What;
    }
}

TEST(PickerDisplay, StartUpSettingsFollowTheScreen) {
    struct Case {
        VideoAdapter Adapter;
        std::vector<int> Colours;  // FrameColor to BarBackground
    };
    const Case cases[] = {{VideoAdapter::Vga, {7, 1, 14, 0, 15, 14, 0, 3}},
                          {VideoAdapter::Mda, {15, 0, 15, 0, 15, 7, 0, 7}}};
    for (const Case& c : cases) {
        ScriptedHost host;
        host.Config.Adapter = c.Adapter;
        host.Run([&] {
            StartModules();
            // A reference to the live record, not a copy, so that the checks after
            // UseSongPickerPreset see what the preset has written.
            const PickerSettingsRecord& s = PickerSettings;
            EXPECT_EQ((std::vector<int>{s.FrameColor, s.FrameBackground, s.KeyColor, s.ListBackground, s.FileColor,
                                        s.DirectoryColor, s.BarColor, s.BarBackground}),
                      c.Colours);
            EXPECT_EQ(s.AttributeMask, 0x31);
            EXPECT_EQ(s.TallBottom, 25);
            // The song preset leaves three fields as they were.
            PickerSettings.InitialSortKey = 5;
            PickerSettings.InitialOrder = 0;
            PickerSettings.TallBottom = 20;
            UseSongPickerPreset();
            EXPECT_EQ(s.InitialSortKey, 5);
            EXPECT_EQ(s.InitialOrder, 0);
            EXPECT_EQ(s.TallBottom, 20);
            EXPECT_EQ(s.ReturnDirectories, 1);
            EXPECT_EQ(s.AllowTyping, 0);
        });
    }
}

class PickerWindow : public ::testing::Test {
protected:
    // Draws the window over a blank screen for a listing of A.MLD, the directory SUB and B.MLD.
    void Draw(const std::function<void(PickerSettingsRecord&)>& settings, bool detailed = true,
              const char* directory = "C:\\SONGS\\") {
        host.Run([&] {
            StartModules();
            settings(PickerSettings);
            // MakeListing replaces the whole Picker record, so the view, the directory and the
            // pattern can be set only after it.
            MakeListing({{"A.MLD", 1234, PackedTime(2024, 2, 29, 18, 7)},
                         {"SUB", 0, PackedTime(2024, 3, 1, 8, 0), DirectoryAttribute},
                         {"B.MLD", 66, PackedTime(2023, 11, 30, 0, 45)}});
            Picker.Detailed = detailed;
            Picker.Directory = directory;
            Picker.Pattern = "*.MLD";
            // The width depends on Detailed, so the geometry has to be computed after the view is
            // chosen and before anything is drawn.
            ComputeGeometry();
            DrawWindow();
            DrawHeader();
            GoTop();
        });
    }
    ScriptedHost host;
};

TEST_F(PickerWindow, StartUpColoursWithDoubleFrameShadowAndHeader) {
    // Style 7 is the double frame of style 2 with a shadow.
    Draw([](PickerSettingsRecord& s) { s.FrameStyle = 7; });
    // An attribute holds the background in its high four bits and the foreground in the low ones:
    // FrameBackground 1 and FrameColor 7 make 0x17, BarBackground 3 and BarColor 0 make 0x30.
    const uint8_t frame = 0x17, key = 0x1E, list = 0x0F, directory = 0x0E, bar = 0x30, shadow = 8, screen = 7;
    const uint8_t enter[] = {17, 217};
    ExpectRun(host, 1, 5, Repeat(12, ' '), screen);
    ExpectRun(host, 13, 5, Chars({201}) + Repeat(53, 205) + Chars({187}), frame);
    ExpectRun(host, 68, 5, " ", screen);
    // The key row: F1 Help, the Enter sign and Select in the middle, Space Toggle at the right.
    ExpectRun(host, 13, 6, Chars({186}) + " ", frame);
    ExpectRun(host, 15, 6, "F1", key);
    ExpectRun(host, 17, 6, " Help" + Repeat(11, ' '), frame);
    ExpectRun(host, 33, 6, std::string(enter, enter + 2), key);
    ExpectRun(host, 35, 6, " Select" + Repeat(12, ' '), frame);
    ExpectRun(host, 54, 6, "Space", key);
    ExpectRun(host, 59, 6, " Toggle " + Chars({186}), frame);
    ExpectRun(host, 68, 6, Chars({219}), shadow);
    ExpectRun(host, 13, 7, Chars({186}) + " C:\\SONGS\\*.MLD" + Repeat(38, ' ') + Chars({186}), frame);
    const std::string total = "Total bytes: 1300";
    // SUB is a directory and is not counted, which leaves two files with 1234 + 66 = 1300 bytes.
    ExpectRun(host, 13, 8, Chars({186}) + " Matching files: 2" + Repeat(17, ' '), frame);
    // The total is set flush right: its 17 characters start in column 49 and end in 65, then come
    // one blank and the frame in 67.
    ExpectRun(host, 67 - 1 - 17, 8, total + " " + Chars({186}), frame);
    ExpectRun(host, 13, 9, Chars({204}) + Repeat(53, 205) + Chars({185}), frame);
    ExpectRun(host, 14, 10, " A.MLD           1234    Feb 29,2024     6:07p     A ", bar);
    ExpectRun(host, 14, 11, " SUB            <DIR>    Mar 01,2024     8:00a       ", directory);
    ExpectRun(host, 14, 12, " B.MLD             66    Nov 30,2023     0:45a     A ", list);
    for (int row = 10; row <= 17; ++row) {
        ExpectRun(host, 13, row, Chars({186}), frame);
        ExpectRun(host, 67, row, Chars({186}), frame);
        ExpectRun(host, 68, row, Chars({219}), shadow);
        if (row > 12) ExpectRun(host, 14, row, Repeat(53, ' '), list);
    }
    ExpectRun(host, 13, 18, Chars({200}) + Repeat(53, 205) + Chars({188}), frame);
    ExpectRun(host, 1, 19, Repeat(13, ' '), screen);
    // The shadow is shifted one column right and one row down from the window, so it covers
    // columns 14 to 68 here and leaves column 68 of the top row untouched.
    ExpectRun(host, 14, 19, Repeat(55, 219), shadow);
    ExpectRun(host, 69, 19, Repeat(12, ' '), screen);
    ExpectRun(host, 1, 20, Repeat(80, ' '), screen);
    EXPECT_EQ(host.CursorColumn(), 1);  // the cursor never moved
    EXPECT_EQ(host.CursorRow(), 1);
}

TEST_F(PickerWindow, JointsAndShadowByStyle) {
    struct Case {
        int Style;
        uint8_t TopLeft, LeftJoint, RightJoint;
        bool Shadow;
    };
    // Styles 5 and 6 draw the corners of 0 and 1 and add the shadow. A larger number such as 42
    // serves as the frame character itself, with blank joints and no shadow.
    const Case cases[] = {{1, 218, 195, 180, false}, {6, 218, 195, 180, true}, {2, 201, 204, 185, false},
                          {8, 214, 199, 182, true},  {9, 213, 198, 181, true}, {0, ' ', ' ', ' ', false},
                          {5, ' ', ' ', ' ', true},  {42, 42, ' ', ' ', false}};
    for (const Case& c : cases) {
        Draw([&](PickerSettingsRecord& s) { s.FrameStyle = static_cast<uint8_t>(c.Style); });
        EXPECT_EQ(host.CharAt(13, 5), c.TopLeft) << c.Style;
        EXPECT_EQ(host.CharAt(13, 9), c.LeftJoint) << c.Style;
        EXPECT_EQ(host.CharAt(67, 9), c.RightJoint) << c.Style;
        EXPECT_EQ(host.CharAt(68, 19), c.Shadow ? 219 : ' ') << c.Style;
    }
    // No shadow at the screen's right edge or on its last row.
    Draw([](PickerSettingsRecord& s) { s.FrameStyle = 7; s.WindowLeft = 80; });
    // Pulled left from 80, the 55 columns lie at 26 to 80. The substring counts from 0, so it
    // covers columns 27 to 80 of the row below the window, where a shadow would fall.
    EXPECT_EQ(host.Row(19).substr(26, 54), Repeat(54, ' '));
    Draw([](PickerSettingsRecord& s) { s.FrameStyle = 7; s.ListRows = 23; s.ShowHeader = 0; });
    // This window fills rows 1 to 25, and the shadow at its right side is dropped along with the
    // one below.
    EXPECT_EQ(host.CharAt(68, 10), ' ');
}

TEST_F(PickerWindow, LongPathsShowTheirEnd) {
    const std::string deep = "C:\\" + Repeat(40, 'D') + "\\" + Repeat(20, 'E') + "\\";  // 65 + 5 characters
    const std::string full = deep + "*.MLD";
    // Song preset, no header: the path on the top frame row, ending in column Right - 1.
    Draw([](PickerSettingsRecord&) { UseSongPickerPreset(); }, false, deep.c_str());
    // The path has 70 characters but the frame row has room for 69, columns 4 to 72. The mark 17
    // takes the first of them and the last 68 characters of the path follow.
    const std::string shown = Chars({17}) + full.substr(full.size() - 68);
    ExpectRun(host, 4, 5, shown, 0x19);
    EXPECT_EQ(host.CharAt(73, 5), 191);
    // Header box: on its middle row, ending two columns before the right frame.
    Draw([](PickerSettingsRecord&) {}, true, deep.c_str());
    // Here 51 cells are free, columns 15 to 65, so the mark is followed by the last 50 characters.
    ExpectRun(host, 15, 7, Chars({17}) + full.substr(full.size() - 50) + " ", 0x17);
    EXPECT_EQ(host.CharAt(67, 7), 179);
}

TEST_F(PickerWindow, SmallHeaderAndEmptyRestOfTheLastRow) {
    // Two columns make a window of 2 * 14 + 2 = 30, centred at 25 to 54, so the entry cells begin
    // in columns 26 and 40.
    Draw([](PickerSettingsRecord& s) { s.Columns = 2; }, false);
    // Two columns: the small header with Select and the count of files.
    const uint8_t frame = 0x17;
    ExpectRun(host, 25, 6, Chars({179, ' '}), frame);
    ExpectRun(host, 27, 6, Chars({17, 217}), 0x1E);
    ExpectRun(host, 29, 6, " Select", frame);
    ExpectRun(host, 27, 7, "C:\\SONGS\\*.MLD", frame);
    ExpectRun(host, 27, 8, "Files: 2", frame);
    ExpectRun(host, 26, 10, " A.MLD        ", 0x30);
    ExpectRun(host, 40, 10, " SUB          ", 0x0E);
    ExpectRun(host, 26, 11, " B.MLD        ", 0x0F);
    // Three entries leave the second cell of the last row unused; it still has to be painted in
    // the list's colour, or what was on the screen before would show through.
    ExpectRun(host, 40, 11, Repeat(14, ' '), 0x0F);
}

}  // namespace
