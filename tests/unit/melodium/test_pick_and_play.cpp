// Pick and play on real directories: songs chosen in the picker and played one after another,
// until the picker is cancelled; the messages that end the service.
#include <gtest/gtest.h>

#include <string>

#include "platform/hardware/console.h"
#include "platform/hardware/scan_codes.h"
#include "platform/testhost/scripted_host.h"
#include "melodium/main_menu.h"
#include "melodium/pick_and_play.h"
#include "melodium/startup.h"
#include "tests/unit/screen_expect.h"
#include "tests/unit/temp_directory.h"

namespace {

const std::string Banner(ShortBanner);
const std::string Credit(CreditLine);

class PickAndPlay : public ::testing::Test {
protected:
    PickAndPlay() { host.Config.StartDirectory = directory.Path.string(); }

    void Key(uint8_t character, uint8_t scanCode) { host.KeyAt(at += 300, character, scanCode); }
    void Type(std::string_view text) {
        for (const char c : text) Key(static_cast<uint8_t>(c), ScanCodeOfCharacter(static_cast<uint8_t>(c)));
    }
    void Enter() { Key(13, Scan::Enter); }
    void Esc() { Key(27, Scan::Esc); }
    void Right() { Key(0, Scan::Right); }

    void Restart() {
        host = ScriptedHost{};
        host.Config.StartDirectory = directory.Path.string();
        at = 0;
    }
    int Run() {
        return host.Run([] {
            StartModules();
            PlayPickedSongs();
        });
    }
    // PlayChosenSong alone, on a clear screen with the cursor on row 4 as the service leaves it.
    bool PlayAlone(const char* name) {
        bool opened = false;
        host.Run([&] {
            StartModules();
            ClearScreen();
            MoveCursor(1, 4);
            opened = PlayChosenSong(name);
        });
        return opened;
    }
    void ExpectHeader() {
        ExpectRow(host, 1, {{Banner, 14}});
        ExpectRow(host, 2, {{Credit, 11}});
        ExpectRow(host, 3, {});
    }

    TempDirectory directory;
    ScriptedHost host;
    int64_t at = 0;
};

TEST_F(PickAndPlay, CancelAtTheFirstPassPlaysNothing) {
    directory.Write("A.MLD", "TONE 440 10\r\n");
    Esc();
    EXPECT_EQ(Run(), -1);
    ExpectHeader();
    for (int row = 4; row <= 25; ++row) ExpectRow(host, row, {});
    EXPECT_EQ(host.CursorColumn(), 1);
    EXPECT_EQ(host.CursorRow(), 4);
    EXPECT_TRUE(host.Tones().empty());
    EXPECT_EQ(host.NowMs(), 300);
}

TEST_F(PickAndPlay, SongsOneAfterAnotherUntilEsc) {
    directory.Write("A.MLD", "TONE 440 10\r\n");
    directory.Write("B.MLD", "TONE 880 20\r\nWAIT 10\r\n");
    Right();  // B.MLD
    Enter();
    Enter();  // the picker opens again at once, its bar on A.MLD
    Esc();
    Run();
    ASSERT_EQ(host.Tones().size(), 2u);
    EXPECT_EQ(host.Tones()[0], (PlayedTone{880, 1355, 600, 800}));
    EXPECT_EQ(host.Tones()[1], (PlayedTone{440, 2711, 900, 1000}));
    EXPECT_EQ(host.PendingInput(), 0u);
}

// On a monochrome screen the preset's bar (11 on 3) would be bright as its entries (15 on 1): it
// keeps the start-up black on white there, which the screen shows in reverse.
TEST_F(PickAndPlay, TheBarStandsOutOnAMonochromeScreen) {
    directory.Write("A.MLD", "TONE 440 10\r\n");
    directory.Write("B.MLD", "TONE 880 20\r\n");
    for (const VideoAdapter adapter : {VideoAdapter::Vga, VideoAdapter::Mda}) {
        SCOPED_TRACE(adapter == VideoAdapter::Mda ? "monochrome" : "colour");
        Restart();
        host.Config.Adapter = adapter;
        Right();
        EXPECT_THROW(Run(), ScriptExhausted);
        const uint8_t bar = adapter == VideoAdapter::Mda ? 0x70 : 0x3B;
        ExpectCells(host, 3, 6, " A.MLD        ", 0x1F);
        ExpectCells(host, 17, 6, " B.MLD        ", bar);
    }
}

TEST_F(PickAndPlay, ASongStoppedWithEscLeavesTheService) {
    directory.Write("LONG.MLD", "TONE 440 100\r\nTONE 500 100\r\nTONE 600 100\r\nTONE 700 100\r\n");
    Enter();                      // at 300: plays from 300 on
    host.KeyAt(1500, 27, Scan::Esc);  // during the second tone
    EXPECT_EQ(Run(), -1);
    // The song stopped after the note under way; the waiting Esc cancelled the picker at once.
    ASSERT_EQ(host.Tones().size(), 2u);
    EXPECT_EQ(host.Tones()[1].EndMs, 2300);
    EXPECT_EQ(host.NowMs(), 2300);
    EXPECT_EQ(host.PendingInput(), 0u);
    ExpectHeader();
}

TEST_F(PickAndPlay, TheSongsOutput) {
    directory.Write("SONG.MLD", "TONE 440 10\r\n;Hello\r\nWAIT 10\r\n");
    EXPECT_TRUE(PlayAlone("C:\\SONG.MLD"));
    ExpectRow(host, 4, {{"Now Playing \"", 11}, {"C:\\SONG.MLD", 14}, {"\"", 11}});
    ExpectRow(host, 5, {});
    ExpectRow(host, 6, {{".", 11}});  // light cyan before the first comment
    ExpectRow(host, 7, {{"Hello", 15}});
    ExpectRow(host, 8, {{".", 14}});
    ExpectRow(host, 9, {});
    ExpectRow(host, 10, {{"All Done.", 14}});
    EXPECT_EQ(host.CursorRow(), 11);
}

TEST_F(PickAndPlay, AMissingFileIsNamedInCapitals) {
    EXPECT_FALSE(PlayAlone("c:\\gone\\tune\x82.mld"));
    ExpectRow(host, 4, {{"C:\\GONE\\TUNE\x82.MLD not found, nothing to do.", 12}});
    EXPECT_EQ(host.NowMs(), 2000);
}

TEST_F(PickAndPlay, AnEmptySong) {
    directory.Write("EMPTY.MLD", "");
    EXPECT_TRUE(PlayAlone("C:\\EMPTY.MLD"));
    ExpectRow(host, 4, {{"Now Playing \"", 11}, {"C:\\EMPTY.MLD", 14}, {"\"", 11}});
    for (int row = 5; row <= 7; ++row) ExpectRow(host, row, {});
    ExpectRow(host, 8, {{"All Done.", 14}});
    EXPECT_TRUE(host.Tones().empty());
    // In the service, the picker opens again after it.
    Restart();
    Enter();
    Esc();
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(host.PendingInput(), 0u);
}

TEST_F(PickAndPlay, WithoutSongsTheNameIsAskedUntilOneIsGiven) {
    directory.Write("tune.txt", "TONE 300 10\r\n");
    Esc();            // no name: the picker asks again at once
    Enter();          // nor here
    Type("tune.txt");  // an existing file is played
    Enter();
    Type("missing");  // a missing one ends the service with the name in capitals
    Enter();
    EXPECT_EQ(Run(), -1);
    ASSERT_EQ(host.Tones().size(), 1u);
    EXPECT_EQ(host.Tones()[0].Hz, 300);
    ExpectHeader();
    ExpectRow(host, 4, {{"C:\\MISSING not found, nothing to do.", 12}});
    EXPECT_EQ(host.NowMs(), at + 2000);
}

TEST_F(PickAndPlay, APickerWithoutMemoryEndsTheServiceWithAMessage) {
    for (const char* name : {"A.MLD", "B.MLD", "C.MLD", "D.MLD"}) directory.Write(name, "");
    host.Config.HeapBytes = 25 * 160 + 3 * 32;  // the screen copy and a listing of two songs
    EXPECT_EQ(Run(), -1);  // no key is read
    ExpectHeader();
    ExpectRow(host, 4, {{"Not enough memory to list the songs, nothing to do.", 12}});
    EXPECT_EQ(host.NowMs(), 2000);
    Restart();
    host.Config.HeapBytes = 25 * 160 - 16;  // not even the screen copy
    EXPECT_EQ(Run(), -1);
    ExpectRow(host, 4, {{"Not enough memory to list the songs, nothing to do.", 12}});
}

}  // namespace
