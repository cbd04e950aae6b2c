// The bar's movements, paging and scrolling, the view toggle and the tall window, as positions:
// the first and last visible one and the one under the bar.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "picker/list_view.h"
#include "picker/picker_display.h"
#include "platform/testhost/scripted_host.h"
#include "tests/unit/picker/picker_test_list.h"
#include "toolkit/key_reader.h"

namespace {

// Positions count from 1. The three are compared as a whole, so a move that puts the bar right but
// leaves the page on the wrong entry still fails.
struct View {
    int First, Last, Current;
    bool operator==(const View&) const = default;
};
// GoogleTest finds this operator through the argument's namespace and uses it in failure messages;
// without it a View would be printed as raw bytes.
std::ostream& operator<<(std::ostream& out, const View& v) {
    return out << "first " << v.First << " last " << v.Last << " bar " << v.Current;
}

View Now() { return {Picker.First, Picker.Last, Picker.Current}; }

// A listing of count entries in the start-up window (8 rows; 5 columns, or 1 in the detail view)
// showing the page from first with the bar on current.
void ShowListing(int count, bool detailed, int first, int current,
                 const std::function<void(PickerSettingsRecord&)>& settings = {}) {
    // StartModules runs first so that settings can change the start-up values afterwards, and
    // settings must run before ComputeGeometry, or a changed ListRows would not reach the window's
    // size.
    StartModules();
    if (settings) settings(PickerSettings);
    MakeListing(NumberedEntries(count));
    Picker.Detailed = detailed;
    ComputeGeometry();
    // Taken while the window still has its normal height. TallWindow expects Bottom to be back at
    // this value after the second toggle.
    Picker.NormalBottom = Picker.Bottom;
    Picker.First = static_cast<int16_t>(first);
    // Last follows from First, the entry count and the page size: First 11 of 48 entries with 40
    // cells gives 48, not 50. First therefore has to be set before this call.
    SetLast();
    Picker.Current = static_cast<int16_t>(current);
    RedrawList();
}

TEST(PickerView, BarMovements) {
    struct Case {
        const char* What;
        int Count;
        bool Detailed;
        int First, Current;
        uint8_t Code;
        View Expected;
    };
    using namespace KeyCode;
    // Entries run across the rows, so in five columns Down adds 5 and a page is 40. Scrolling
    // stops at the last page: 50 entries fill 10 rows, so that page starts with row 3, entry 11.
    // PgDn from bar 3 therefore shows 11 to 50, not 41 to 50, while the bar still moves by 40 to
    // 43. The mouse codes differ from the arrows only sideways, where they stop at the row's ends.
    // In one column Home and End go to the ends of the list.
    const Case cases[] = {
        {"Down from the bottom row does nothing", 12, false, 1, 9, Down, {1, 12, 9}},
        {"Down to the last entry", 12, false, 1, 7, Down, {1, 12, 12}},
        {"mouse down", 50, false, 1, 3, MouseDown, {1, 40, 8}},
        {"Down from the bottom row scrolls one row", 50, false, 1, 38, Down, {6, 45, 43}},
        {"Up from the top row of the list does nothing", 50, false, 1, 3, Up, {1, 40, 3}},
        {"Up from the top of the page scrolls one row", 50, false, 6, 8, MouseUp, {1, 40, 3}},
        {"Right across a row end", 50, false, 1, 5, Right, {1, 40, 6}},
        {"Right on Last scrolls", 50, false, 1, 40, Right, {6, 45, 41}},
        {"Right on the last entry does nothing", 12, false, 1, 12, Right, {1, 12, 12}},
        {"Left across a row start", 50, false, 1, 6, Left, {1, 40, 5}},
        {"Left on First scrolls", 50, false, 6, 6, Left, {1, 40, 5}},
        {"Left on the first entry does nothing", 50, false, 1, 1, Left, {1, 40, 1}},
        {"mouse right within the row", 50, false, 1, 3, MouseRight, {1, 40, 4}},
        {"mouse right at a row end does nothing", 50, false, 1, 5, MouseRight, {1, 40, 5}},
        {"mouse right on Last does nothing", 12, false, 1, 12, MouseRight, {1, 12, 12}},
        {"mouse left within the row", 50, false, 1, 7, MouseLeft, {1, 40, 6}},
        {"mouse left at a row start does nothing", 50, false, 6, 11, MouseLeft, {6, 45, 11}},
        {"Home to the row start", 50, false, 1, 9, Home, {1, 40, 6}},
        {"End to the row end", 50, false, 1, 7, End, {1, 40, 10}},
        {"End stops on Last", 12, false, 1, 11, End, {1, 12, 12}},
        {"Ctrl-Home on the first page", 50, false, 1, 7, CtrlHome, {1, 40, 1}},
        {"Ctrl-Home further down", 50, false, 11, 43, CtrlHome, {1, 40, 1}},
        {"Ctrl-End with the end visible", 12, false, 1, 3, CtrlEnd, {1, 12, 12}},
        {"Ctrl-End on the first page of 50", 50, false, 1, 3, CtrlEnd, {11, 50, 50}},
        {"PgDn to a last page that is full", 50, false, 1, 3, PgDn, {11, 50, 43}},
        {"PgDn to a last page that ends part way", 48, false, 1, 3, PgDn, {11, 48, 43}},
        {"PgDn a whole page", 100, false, 1, 3, PgDn, {41, 80, 43}},
        {"PgDn with the end visible, an entry below", 50, false, 11, 12, PgDn, {11, 50, 50}},
        {"PgDn with the end visible, none below", 50, false, 11, 47, PgDn, {11, 50, 50}},
        {"PgDn on the last entry does nothing", 12, false, 1, 12, PgDn, {1, 12, 12}},
        {"PgUp on the first page", 50, false, 1, 23, PgUp, {1, 40, 1}},
        {"PgUp a whole page", 100, false, 41, 45, PgUp, {1, 40, 5}},
        {"PgUp from a page that began part way", 50, false, 11, 43, PgUp, {1, 40, 3}},
        {"one column: Down scrolls", 20, true, 1, 8, Down, {2, 9, 9}},
        {"one column: Home on the first page", 20, true, 1, 5, Home, {1, 8, 1}},
        {"one column: Home further down", 20, true, 5, 9, Home, {1, 8, 1}},
        {"one column: End goes to the bottom", 20, true, 1, 3, End, {13, 20, 20}},
        {"one column: End with the end visible", 20, true, 13, 14, End, {13, 20, 20}},
        {"one column: the mouse never moves sideways", 20, true, 1, 3, MouseRight, {1, 8, 3}},
        {"one column: nor left", 20, true, 1, 3, MouseLeft, {1, 8, 3}},
    };
    for (const Case& c : cases) {
        View got{};
        ScriptedHost host;
        host.Run([&] {
            ShowListing(c.Count, c.Detailed, c.First, c.Current);
            // The result is true even in the rows where nothing moves, so it must not be read as a
            // sign that the bar changed place.
            EXPECT_TRUE(MoveBar(c.Code)) << c.What;
            got = Now();
        });
        EXPECT_EQ(got, c.Expected) << c.What;
    }
}

TEST(PickerView, PgDnInAOneRowWindowStopsOnTheLastEntry) {
    ScriptedHost host;
    host.Run([] {
        // One row of five cells shows 1 to 5. A page down would take the bar from 4 to 9, past the
        // 7 entries, so it is held at 7 and the page starts at 6.
        ShowListing(7, false, 1, 4, [](PickerSettingsRecord& s) { s.ListRows = 1; });
        MoveBar(KeyCode::PgDn);
        EXPECT_EQ(Now(), (View{6, 7, 7}));
    });
}

TEST(PickerView, TheBarIsDrawnWhereItStands) {
    ScriptedHost host;
    host.Run([] {
        ShowListing(48, false, 1, 3);
        MoveBar(KeyCode::PgDn);  // 11 to 48, bar on 43
    });
    // Start-up name view: cells from column 5, entries from row 10; the bar's colours 0x30.
    EXPECT_EQ(host.AttrAt(5 + 2 * 14, 10 + 6), 0x30);
    // Entry 43 is 32 places after the page's first, 11: 32 / 5 gives row 6 and a remainder of
    // column 2. Cells are 14 wide, so it starts at screen column 33, which is index 32 in the
    // string.
    EXPECT_EQ(host.Row(16).substr(32, 14), " F43.MLD      ");
    EXPECT_EQ(host.AttrAt(5 + 3 * 14, 10 + 7), 0x0F);  // the last row holds 46 to 48, then blanks
    // Before the page moved, 39 and 40 stood in the last two cells of this row. The 28 blanks show
    // that they were wiped and not left behind.
    EXPECT_EQ(host.Row(17).substr(4, 70), " F46.MLD       F47.MLD       F48.MLD      " + std::string(28, ' '));
}

TEST(PickerView, ViewToggleKeepsTheBarsEntry) {
    ScriptedHost host;
    host.Run([] {
        ShowListing(48, false, 11, 48);
        ToggleView();
        EXPECT_TRUE(Picker.Detailed);
        EXPECT_EQ(Picker.ColumnCount, 1);
        // Starting the page at the bar's entry would leave 48 alone in the window, so the page is
        // pulled back to the last full one: 48 - 8 + 1 = 41.
        EXPECT_EQ(Now(), (View{41, 48, 48}));
        ToggleView();
        EXPECT_EQ(Picker.ColumnCount, 5);
        EXPECT_EQ(Now(), (View{11, 48, 48}));
        Picker.Current = 17;
        ToggleView();
        // Here enough entries follow, so the bar's entry becomes the top row: 17 to 24.
        EXPECT_EQ(Now(), (View{17, 24, 17}));
    });
}

TEST(PickerView, TallWindow) {
    ScriptedHost host;
    host.Run([] {
        // The preset takes no argument and is applied first, so that AllowTall, and the ListRows
        // set further down, are laid over it and not overwritten by it.
        const auto tall = [](PickerSettingsRecord& s) { UseSongPickerPreset(); s.AllowTall = 1; };
        ShowListing(200, false, 1, 1, tall);  // rows 5 to 24: 18 rows
        ToggleTall();
        EXPECT_TRUE(Picker.Tall);
        EXPECT_EQ(Picker.Bottom, 25);
        EXPECT_EQ(Picker.VisibleRows, 19);
        // One more row of five entries: 19 * 5 = 95, against 18 * 5 = 90 in the normal window.
        EXPECT_EQ(Now(), (View{1, 95, 1}));
        Picker.Current = 93;  // below the normal page
        ToggleTall();
        EXPECT_FALSE(Picker.Tall);
        EXPECT_EQ(Picker.Bottom, 24);
        // First stays, and the bar on 93 would now lie outside the window, so it is brought back
        // to Last.
        EXPECT_EQ(Now(), (View{1, 90, 90}));
        // A window already on the last row has no taller form.
        ShowListing(200, false, 1, 1, [&](PickerSettingsRecord& s) { tall(s); s.ListRows = 19; });
        // With 19 rows the bottom edge is already on screen row 25. AllowTall is still 1 here, so
        // it is the height alone that makes the toggle do nothing.
        EXPECT_EQ(Picker.Bottom, 25);
        ToggleTall();
        EXPECT_FALSE(Picker.Tall);
        EXPECT_EQ(Picker.VisibleRows, 19);
    });
}

}  // namespace
