/*
 * Runs the main menu and the default-song player on a scripted host, then checks what they left
 * behind: screen rows, cursor, tone log, clock and pending input. A test first writes any song it
 * needs into the temporary start directory and schedules its keys by millisecond, then runs, then
 * looks. A script that ends in a quit makes Run return 0, while one that runs dry throws
 * ScriptExhausted, which is how a test stops at a menu still waiting. The redrawn menu covers the
 * player's output, so tests of that output call PlayDefaultSong directly.
 */
#include <gtest/gtest.h>

#include "platform/hardware/scan_codes.h"
#include "platform/testhost/scripted_host.h"
#include "melodium/main_menu.h"
#include "tests/unit/screen_expect.h"
#include "tests/unit/temp_directory.h"
#include "toolkit/input_field.h"
#include "toolkit/key_reader.h"
#include "toolkit/screen_state.h"
#include "toolkit/screen_writer.h"

namespace {

const std::string Banner(LongBanner);
const std::string Credit(CreditLine);

class Menu : public ::testing::Test {
protected:
    Menu() { host.Config.StartDirectory = directory.Path.string(); }
    int Run() { return host.Run([] { MainMenu(); }); }

    // Rows 11 and 12 are left out: the prompt on row 11 changes with the echo and belongs to
    // ExpectPrompt, and row 12 is checked by the quitting test. The number beside each text is its
    // colour attribute.
    void ExpectMenu() {
        ExpectRow(host, 1, {{Banner, 14}});
        ExpectRow(host, 2, {{Credit, 11}});
        ExpectRow(host, 3, {});
        ExpectRow(host, 4, {{"You have the following options:", 14}});
        ExpectRow(host, 5, {});
        ExpectRow(host, 6, {{"(", 9}, {"D", 14}, {")", 9}, {" Play default CHAT.DAT file", 11}});
        ExpectRow(host, 7, {{"(", 9}, {"P", 14}, {")", 9}, {" Pick and play Chat files", 11}});
        ExpectRow(host, 8, {{"(", 9}, {"E", 14}, {")", 9}, {" Edit/Compose a Chat song/sound", 11}});
        ExpectRow(host, 9, {{"(", 9}, {"Q", 14}, {")", 9}, {"uit to operating system", 11}});
        ExpectRow(host, 10, {});
        for (int row = 13; row <= 25; ++row) ExpectRow(host, row, {});
    }
    void ExpectPrompt(const std::string& echo) {
        // The pieces take 15 + 1 + 4 + 1 + 1 + 1 = 23 columns, so the echo, or the waiting cursor,
        // stands at column 24. Changing the wording moves that column too.
        std::vector<Piece> prompt = {{"What'll it be? ", 11}, {"(", 9}, {"DPEQ", 15}, {")", 9}, {":", 3}, {" ", 14}};
        if (!echo.empty()) prompt.push_back({echo, 14});
        ExpectRow(host, 11, prompt);
    }

    // Declared before host, so it is built first and removed last: the folder outlives the host
    // that starts in it.
    TempDirectory directory;
    ScriptedHost host;
};

// The key is typed in lower case but echoed as a capital.
TEST_F(Menu, DrawsItsScreenAndQuitsWithTheEcho) {
    host.TypeAt(100, "q");
    EXPECT_EQ(Run(), 0);
    ExpectMenu();
    ExpectPrompt("Q");
    ExpectRow(host, 12, {});
    EXPECT_EQ(host.CursorColumn(), 1);
    EXPECT_EQ(host.CursorRow(), 12);
    EXPECT_TRUE(host.Tones().empty());
}

TEST_F(Menu, WaitsAtColumn24AndIgnoresKeysThatAreNoChoice) {
    host.TypeAt(100, "x7 ");
    host.ExtendedKeyAt(110, Scan::Up);
    host.ExtendedKeyAt(120, Scan::F1);
    host.KeyAt(125, 133, 0);  // a typed 133 is no choice either
    host.MoveAt(130, 0, 5);
    host.ButtonAt(140, 0, true);
    host.ButtonAt(150, 0, false);
    EXPECT_THROW(Run(), ScriptExhausted);
    ExpectMenu();
    ExpectPrompt("");
    EXPECT_EQ(host.CursorColumn(), 24);
    EXPECT_EQ(host.CursorRow(), 11);
    // Nothing left pending shows that the keys and mouse events were read and dropped, not merely
    // left waiting.
    EXPECT_EQ(host.PendingInput(), 0u);
}

TEST_F(Menu, MissingChatDatShowsTheMessageForTwoSeconds) {
    host.TypeAt(100, "d");
    // Typed 50 ms into the message. If a key cut the pause short, the clock would stop at 150
    // instead of 2100.
    host.TypeAt(150, "q");
    EXPECT_EQ(Run(), 0);
    ExpectMenu();  // the menu came back whole
    // The message stood from 100 ms to 2100 ms; the "q" typed meanwhile waited in the buffer.
    EXPECT_EQ(host.NowMs(), 2100);
}

TEST_F(Menu, DefaultPlayerScreen) {
    directory.Write("CHAT.DAT", "TONE 440 10\r\n;Hello\r\nWAIT 10\r\n");
    host.TypeAt(100, "d");
    // Stop at the menu to look at what the player left: nothing more scheduled.
    EXPECT_THROW(Run(), ScriptExhausted);
    // The menu has been drawn again over it; check the speaker log and the timing instead.
    ASSERT_EQ(host.Tones().size(), 1u);
    // Song lengths are in hundredths of a second, so TONE 440 10 sounds for 100 ms, from the key
    // at 100 to 200. The second number is the timer divisor, 1193180 / 440 = 2711.77 with the
    // fraction dropped. WAIT 10 then brings the clock to 300.
    EXPECT_EQ(host.Tones()[0], (PlayedTone{440, 2711, 100, 200}));
    EXPECT_EQ(host.NowMs(), 300);
    ExpectMenu();
}

// The player's own screen, taken at the moment the song has ended and before the menu clears.
TEST_F(Menu, DefaultPlayerOutput) {
    directory.Write("CHAT.DAT", "TONE 440 10\r\n;Hello\r\nWAIT 10\r\n");
    host.Run([] { PlayDefaultSong(); });
    ExpectRow(host, 1, {{Banner, 14}});
    ExpectRow(host, 2, {{Credit, 11}});
    ExpectRow(host, 3, {});
    ExpectRow(host, 4, {{"Playing ", 11}, {"CHAT.DAT", 14}});
    ExpectRow(host, 5, {});
    // Below this heading the rows follow the song's order: a dot for the TONE, the comment's text
    // on a row of its own, then a dot for the WAIT.
    ExpectRow(host, 6, {{".", 14}});
    ExpectRow(host, 7, {{"Hello", 15}});
    ExpectRow(host, 8, {{".", 14}});
    ExpectRow(host, 9, {});
    ExpectRow(host, 10, {{"All Done.", 11}});
    EXPECT_EQ(host.CursorRow(), 11);
}

// An empty file still counts as found, so it gets the heading and the closing line but no dots,
// unlike a missing one.
TEST_F(Menu, EmptyChatDat) {
    directory.Write("CHAT.DAT", "");
    host.Run([] { PlayDefaultSong(); });
    ExpectRow(host, 4, {{"Playing ", 11}, {"CHAT.DAT", 14}});
    ExpectRow(host, 5, {});
    ExpectRow(host, 6, {});
    ExpectRow(host, 7, {});
    ExpectRow(host, 8, {{"All Done.", 11}});
    EXPECT_TRUE(host.Tones().empty());
}

TEST_F(Menu, MissingChatDatOutput) {
    host.Run([] { PlayDefaultSong(); });
    ExpectRow(host, 1, {{Banner, 14}});
    ExpectRow(host, 2, {{Credit, 11}});
    ExpectRow(host, 3, {});
    ExpectRow(host, 4, {{"CHAT.DAT not found, nothing to do.", 12}});
    EXPECT_EQ(host.NowMs(), 2000);
}

// The first note runs from 100 to 1100 ms. The key at 500 stops the song but stays in the buffer,
// so a single "q" both ends the music and quits the menu.
TEST_F(Menu, TheKeyThatStopsASongActsInTheMenu) {
    directory.Write("CHAT.DAT", "TONE 440 100\r\nTONE 500 100\r\nTONE 600 100\r\n");
    host.TypeAt(100, "d");
    host.TypeAt(500, "q");  // during the first note
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(host.Tones().size(), 1u);
    ExpectPrompt("Q");
}

// A space stops the song as well, but it is no menu choice, so the menu waits until the script
// runs out.
TEST_F(Menu, SpaceStopsASongAndTheMenuWaits) {
    directory.Write("CHAT.DAT", "TONE 440 100\r\nTONE 500 100\r\n");
    host.TypeAt(100, "d");
    host.TypeAt(500, " ");
    EXPECT_THROW(Run(), ScriptExhausted);
    EXPECT_EQ(host.Tones().size(), 1u);
    ExpectMenu();
    ExpectPrompt("");
}

TEST_F(Menu, BreakKeyDoesNotEndTheProgramAtTheMenu) {
    host.KeyAt(100, 3, 46);
    host.TypeAt(200, "Q");
    EXPECT_EQ(Run(), 0);
    // The echo proves the menu was still reading at 200 ms; an exit code of 0 alone would not tell
    // which key ended it.
    ExpectPrompt("Q");
}

TEST_F(Menu, StartsEveryModuleAndThePickerLast) {
    // Set before Run, since the snow setting checked below concerns CGA cards. The other settings
    // are globals that keep their values after Run returns.
    host.Config.Adapter = VideoAdapter::Cga;
    host.TypeAt(100, "q");
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(KeyReader.MousePresent);
    EXPECT_EQ(KeyReader.MouseRowThreshold, 1);
    EXPECT_EQ(KeyReader.MouseColumnThreshold, 3);  // the picker's, set after the key reader's 1
    EXPECT_TRUE(ScreenWriter.AvoidSnow);
    EXPECT_EQ(ScreenState.ScreenRows, 25);
    EXPECT_EQ(ScreenState.ShadowAttr, 8);
    EXPECT_EQ(InputSettings.PadChar, 250);
}

}  // namespace
