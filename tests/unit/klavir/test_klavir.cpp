/*
 * Runs KlavirMain on a scripted machine and checks what it leaves behind: screen rows, cursor,
 * tones and exit code. Each test queues its keys at set milliseconds, then calls Run, and reads
 * the results only afterwards. Every script ends with the space bar or Ctrl-C, the two ways out of
 * the piano used here. A note lasts 250 ms, and keys typed meanwhile wait for it to end.
 */
#include <gtest/gtest.h>

#include <string>

#include "klavir/klavir.h"
#include "platform/hardware/scan_codes.h"
#include "platform/testhost/scripted_host.h"
#include "tests/unit/screen_expect.h"

namespace {

const char* const NoteRows[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

TEST(Klavir, ChartCellByCell) {
    ScriptedHost host;
    host.TypeAt(100, " ");
    EXPECT_EQ(host.Run(KlavirMain), 0);
    const std::string title = host.RowText(1);
    EXPECT_EQ(title.rfind("KLAVIR - Chat keyboard piano for VORTEL 2.7b", 0), 0u);
    EXPECT_LE(title.size(), 80u);
    ExpectRow(host, 2, {});
    ExpectRow(host, 3, {{"          Note      1    2    3    4    5    6", 7}});
    ExpectRow(host, 4, {{"          ----      ---------------------------", 7}});
    const char* keys[12] = {"ZHOzho", "XJPxjp", "CK1ck!", "VL2vl@", "BQ3bq#", "NW4nw$",
                            "ME5me%", "AR6ar^", "ST7st&", "DY8dy*", "FU9fu(", "GI0gi)"};
    // Ten blanks, the note's name filled up to 20 columns, then six keys five columns apart. Two
    // blanks follow the last key instead of four, so a row is 20 + 5 * 5 + 3 = 48 wide.
    for (int note = 0; note < 12; ++note) {
        std::string row = std::string(10, ' ') + NoteRows[note];
        row.resize(20, ' ');
        for (int octave = 0; octave < 6; ++octave) row += std::string(1, keys[note][octave]) + (octave < 5 ? "    " : "  ");
        EXPECT_EQ(row.size(), 48u);
        ExpectRow(host, 5 + note, {{row, 7}});
    }
    ExpectRow(host, 17, {});
    ExpectRow(host, 18, {{"               Press the space bar to quit", 7}});
    ExpectRow(host, 19, {});
    ExpectRow(host, 20, {});
    // The space bar: no note, two line ends from row 19.
    EXPECT_TRUE(host.Tones().empty());
    EXPECT_EQ(host.CursorRow(), 21);
    EXPECT_EQ(host.CursorColumn(), 1);
}

TEST(Klavir, EveryNoteKey) {
    ASSERT_EQ(NoteKeyTable.size(), 72u);
    for (const NoteKey& note : NoteKeyTable) {
        ScriptedHost host;
        host.TypeAt(100, std::string(1, note.Key));
        host.TypeAt(1000, " ");
        EXPECT_EQ(host.Run(KlavirMain), 0);
        const std::string expected = std::string("Last Note Hit: ") + note.Key + "  Hz value: " + std::to_string(note.Hz);
        EXPECT_EQ(host.RowText(20), expected);
        ASSERT_EQ(host.Tones().size(), 1u) << note.Key;
        // The divisor is cut, not rounded: Z at 45 Hz gives 1193181 / 45 = 26515.
        EXPECT_EQ(host.Tones()[0], (PlayedTone{note.Hz, uint16_t(1193181 / note.Hz), 100, 350})) << note.Key;
    }
    // The table runs octave by octave, twelve notes each, so index 58 is 4 * 12 + 10.
    EXPECT_EQ(NoteKeyTable.front().Hz, 45);
    EXPECT_EQ(NoteKeyTable[58].Hz, 1991);  // A# of octave 5
    EXPECT_EQ(NoteKeyTable.back().Hz, 4050);
}

TEST(Klavir, AShorterMessageLeavesNoDigits) {
    ScriptedHost host;
    // The key h lies an octave above z and has a longer number than Z's 45; its last digits must
    // be gone from the row.
    host.TypeAt(100, "hZ ");
    host.Run(KlavirMain);
    EXPECT_EQ(host.RowText(20), "Last Note Hit: Z  Hz value: 45");
    EXPECT_EQ(host.CursorRow(), 22);
}

TEST(Klavir, ExtendedKeysPlayTheirScanCodes) {
    struct Case {
        uint8_t Scan;
        const char* Row;
        uint16_t Hz;
    };
    // An arrow has no character, so its scan code is taken as one: Up is 72, the letter H. F1 is
    // 59, a semicolon, which is no note.
    const Case cases[] = {{Scan::Up, "Last Note Hit: H  Hz value: 134", 134},
                          {Scan::Left, "Last Note Hit: K  Hz value: 150", 150},
                          {Scan::Right, "Last Note Hit: M  Hz value: 95", 95},
                          {Scan::Down, "Last Note Hit: P  Hz value: 284", 284},
                          {Scan::F1, "", 0}};
    for (const Case& c : cases) {
        ScriptedHost host;
        host.ExtendedKeyAt(100, c.Scan);
        host.TypeAt(1000, " ");
        host.Run(KlavirMain);
        EXPECT_EQ(host.RowText(20), c.Row);
        EXPECT_EQ(host.Tones().size(), c.Hz ? 1u : 0u);
        if (c.Hz) {
            EXPECT_EQ(host.Tones()[0].Hz, c.Hz);
        }
    }
}

TEST(Klavir, KeysOutsideTheTableChangeNothing) {
    ScriptedHost host;
    host.TypeAt(100, "Z");
    host.KeyAt(500, 13, 28);
    host.KeyAt(510, 27, 1);
    host.KeyAt(520, 9, 15);
    host.KeyAt(530, 8, 14);
    // The digits and their shifted signs are missing here because they are notes.
    host.TypeAt(540, "-=[]\\;',./`~_+{}|:\"<>?");
    host.TypeAt(1000, " ");
    host.Run(KlavirMain);
    EXPECT_EQ(host.RowText(20), "Last Note Hit: Z  Hz value: 45");
    EXPECT_EQ(host.Tones().size(), 1u);
}

TEST(Klavir, AFastRunIsPlayedInFullAndInOrder) {
    ScriptedHost host;
    host.TypeAt(100, "zxc");  // all three at once
    // The space bar comes while z still sounds, yet must not cut off x and c queued before it.
    host.TypeAt(110, " ");
    host.Run(KlavirMain);
    const std::vector<PlayedTone> expected = {{536, 2226, 100, 350}, {568, 2100, 350, 600}, {602, 1982, 600, 850}};
    EXPECT_EQ(host.Tones(), expected);
}

TEST(Klavir, CtrlCEndsItWith255) {
    ScriptedHost host;
    host.TypeAt(100, "Z");
    host.KeyAt(200, 3, 46);
    EXPECT_EQ(host.Run(KlavirMain), 255);
    EXPECT_EQ(host.RowText(20), "Last Note Hit: Z  Hz value: 45^C");
    // Ctrl-C leaves the cursor one row below the message; the space bar after a note leaves it two
    // below, on row 22.
    EXPECT_EQ(host.CursorRow(), 21);
}

}  // namespace
