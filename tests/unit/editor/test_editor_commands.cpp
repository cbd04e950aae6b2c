#include <gtest/gtest.h>

#include "tests/unit/editor/editor_fixture.h"

namespace {

class EditorCommands : public EditorFixture {
protected:
    // Alt-P at the start of line 1 and a key during the pause after the first tone: the playback
    // stops when the pause ends, and the key is run; it leaves the cursor on column 2.
    void ExpectPlaybackStoppedBy(uint8_t character, uint8_t scanCode, const std::string& line) {
        WriteSong({"TONE 440 10", "WAIT 50", "TONE 880 10"});
        // The loop starts at column 12, after the text; from column 1 both a step right and a
        // typed letter end on column 2.
        Extended(Scan::Home);
        Extended(Scan::P);
        host.KeyAt(300, character, scanCode);
        EditUntilIdle();
        EXPECT_EQ(host.Tones().size(), 1u);
        // Home comes at 110 and Alt-P at 120. TONE 440 10 lasts 100 ms and WAIT 50 lasts 500, so
        // the key sent at 300 is acted on at 720.
        EXPECT_EQ(host.NowMs(), 120 + 100 + 500);
        EXPECT_EQ(LineAt(1).Str(), line);
        ExpectCursorOn(1, 2);
        ExpectWindowShowsBuffer();
    }
    // Alt-R on line 739 (TopLine 729), then down to line 748.
    void ToLine748WithTopLine729() {
        Extended(Scan::PgDn, 37);  // TopLine and cursor 741
        Extended(Scan::Up, 2);
        Extended(Scan::R);
        Extended(Scan::Down, 9);
    }
};

TEST_F(EditorCommands, TheLoopStartsAfterLine1AndLeavesByItsThreeKeys) {
    WriteSong({"TONE 440 10"});
    Esc();
    // Esc alone returns true; Alt-X and Ctrl-Q return false.
    EXPECT_TRUE(Edit());
    ExpectCursorOn(1, 12);
    Extended(Scan::X);
    EXPECT_FALSE(Edit());
    Control('Q');
    EXPECT_FALSE(Edit());
}

TEST_F(EditorCommands, KeysWithoutACommandChangeNothing) {
    WriteSong({"TONE 440 10"});
    Control('W');
    Typed(".,-[\t");
    Extended(Scan::F1);
    Extended(Scan::W);
    host.MoveAt(at += 10, 0, 40);
    host.ButtonAt(at += 10, 0, true);
    host.ButtonAt(at += 10, 0, false);
    EditUntilIdle();
    EXPECT_EQ(LineAt(1), "TONE 440 10");
    EXPECT_TRUE(LineAt(2).Empty());
    ExpectWindowRow(6, "TONE 440 10");
    ExpectWindowRow(7, "");
    ExpectCursorOn(1, 12);
    // The keys and mouse events were taken and dropped, not left waiting.
    EXPECT_EQ(host.PendingInput(), 0u);
}

TEST_F(EditorCommands, TheColumnIsKeptAcrossLinesAndPulledBack) {
    WriteSong({"abcde", std::string(20, 't')});
    Extended(Scan::Down);
    Extended(Scan::End);
    Extended(Scan::Up);
    Extended(Scan::Down);
    EditUntilIdle();
    ExpectCursorOn(2, 6);
    ExpectStatus(2, 6);
}

TEST_F(EditorCommands, LeftAndRightWithinALineLeaveTheStatusColumn) {
    WriteSong({"TONE 440 10"});
    Extended(Scan::Home);
    Extended(Scan::Right, 3);
    EditUntilIdle();
    ExpectCursorOn(1, 4);
    // The status still shows the column drawn by Home, though the cursor is on 4; in the second
    // run Ins brings it up to date.
    ExpectStatus(1, 1);
    ExpectWindowRow(6, "TONE 440 10");
    Extended(Scan::Home);
    Extended(Scan::Right, 3);
    Extended(Scan::Ins);
    EditUntilIdle();
    ExpectStatus(1, 4);
}

TEST_F(EditorCommands, LeftAndRightAcrossTheEndsOfTheSong) {
    WriteSong({"abc"});
    Extended(Scan::Home);
    Extended(Scan::Left);
    EditUntilIdle();
    ExpectCursorOn(1, 4);  // the end of line 1

    WriteSong(Numbered(750));
    // A page is 20 lines: 1 + 37 * 20 = 741, and nine more lines reach 750. Right at its end finds
    // no next line and returns to column 1.
    Extended(Scan::PgDn, 37);
    Extended(Scan::Down, 9);
    Extended(Scan::End);
    Extended(Scan::Right);
    EditUntilIdle();
    ExpectCursorOn(750, 1);
}

TEST_F(EditorCommands, PageKeysAtBothEnds) {
    WriteSong(Numbered(750));
    Extended(Scan::Down, 14);
    Extended(Scan::PgUp);
    EditUntilIdle();
    EXPECT_EQ(Editor.TopLine, 1);
    ExpectCursorOn(15, 3);

    ToLine748WithTopLine729();
    EditUntilIdle();
    EXPECT_EQ(Editor.TopLine, 729);
    EXPECT_EQ(Editor.CurrentLine, 748);

    ToLine748WithTopLine729();
    Extended(Scan::PgDn);
    EditUntilIdle();
    // TopLine goes from 729 to 749, but the cursor cannot go from 748 to 768 and stops on 750, the
    // second window row.
    EXPECT_EQ(Editor.TopLine, 749);
    ExpectCursorOn(750, 3);
    EXPECT_EQ(host.CursorRow(), 7);
    ExpectWindowRow(6, "L749");
    ExpectWindowRow(7, "L750");
    for (int row = 8; row <= 25; ++row) ExpectCells(1, row, "- More than allowed 750 lines -", 10);

    ToLine748WithTopLine729();
    Extended(Scan::PgDn, 2);  // the second does nothing
    Extended(Scan::PgUp);
    EditUntilIdle();
    EXPECT_EQ(Editor.TopLine, 729);
    ExpectCursorOn(730, 3);
    ExpectWindowShowsBuffer();
}

TEST_F(EditorCommands, DownFromLine749PutsLine750OnTheLastRow) {
    WriteSong(Numbered(750));
    Extended(Scan::PgDn, 37);  // line 741
    Extended(Scan::Up);
    Extended(Scan::R);  // TopLine 730
    Extended(Scan::Down, 9);
    EditUntilIdle();
    EXPECT_EQ(Editor.TopLine, 730);
    EXPECT_EQ(Editor.CurrentLine, 749);
    Extended(Scan::PgDn, 37);
    Extended(Scan::Up);
    Extended(Scan::R);
    Extended(Scan::Down, 10);
    EditUntilIdle();
    EXPECT_EQ(Editor.TopLine, 731);
    ExpectCursorOn(750, 3);
    EXPECT_EQ(host.CursorRow(), 25);
    ExpectWindowShowsBuffer();
}

TEST_F(EditorCommands, AltRPutsTheCursorTenLinesDown) {
    struct Case {
        int Line;
        int TopLine;
    };
    for (const Case c : {Case{5, 1}, Case{100, 90}}) {
        WriteSong(Numbered(200));
        Extended(Scan::Down, c.Line - 1);
        Extended(Scan::R);
        EditUntilIdle();
        EXPECT_EQ(Editor.TopLine, c.TopLine) << c.Line;
        EXPECT_EQ(host.CursorRow(), c.Line - c.TopLine + 6) << c.Line;
        ExpectWindowShowsBuffer();
        ExpectCells(43, 6, "  Verbs:  TONE [hz] [1/100's sec] ", 11);
    }
}

TEST_F(EditorCommands, CtrlYDeletesTheLineAndTheCursorKeepsItsNumber) {
    WriteSong({"one", "two", "three", "four", "five"});
    Extended(Scan::Down, 2);
    Control('Y');
    EditUntilIdle();
    EXPECT_EQ(Editor.LineCount, 4);
    EXPECT_EQ(LineAt(3), "four");
    ExpectCursorOn(3, 4);
    ExpectWindowShowsBuffer();
}

TEST_F(EditorCommands, WordMovement) {
    struct Case {
        int Line, Column;
        bool Right;
        int ToLine, ToColumn;
    };
    // line 1 "TONE 440  10;x", line 2 "  ab_c d"
    const Case cases[] = {
        {1, 1, true, 1, 6},    {1, 6, true, 1, 11},  {1, 11, true, 1, 14}, {1, 14, true, 1, 15},
        {1, 15, true, 2, 1},   {2, 1, true, 2, 3},   {2, 3, true, 2, 8},   {2, 8, true, 2, 9},
        {2, 1, false, 1, 15},  {1, 15, false, 1, 14}, {1, 14, false, 1, 11}, {1, 12, false, 1, 6},
        {1, 11, false, 1, 6},  {1, 3, false, 1, 1},  {2, 5, false, 2, 1},  {2, 3, false, 2, 1},
    };
    for (const Case& c : cases) {
        WriteSong({"TONE 440  10;x", "  ab_c d"});
        GoTo(c.Line, c.Column);
        Extended(c.Right ? Scan::CtrlRight : Scan::CtrlLeft);
        EditUntilIdle();
        EXPECT_EQ(Editor.CurrentLine, c.ToLine) << c.Line << ":" << c.Column << (c.Right ? " right" : " left");
        EXPECT_EQ(Editor.CurrentColumn, c.ToColumn) << c.Line << ":" << c.Column << (c.Right ? " right" : " left");
        EXPECT_EQ(host.CursorColumn(), c.ToColumn) << c.Line << ":" << c.Column;
    }
}

TEST_F(EditorCommands, PlaybackStoppedByEscLeavesTheEditor) {
    WriteSong({"TONE 440 10", "WAIT 50", "TONE 880 10"});
    Extended(Scan::P);
    host.KeyAt(150, 27, Scan::Esc);  // while the first tone sounds
    EXPECT_TRUE(Edit());
    ASSERT_EQ(host.Tones().size(), 1u);
    EXPECT_EQ(host.Tones()[0].Hz, 440);
    // Alt-P comes at 110 and the tone lasts 100 ms: Esc at 150 does not cut it short, but ends the
    // playback before the pause and then leaves the loop.
    EXPECT_EQ(host.Tones()[0].EndMs, 210);
}

TEST_F(EditorCommands, PlaybackStoppedByAnArrowMovesTheCursor) {
    ExpectPlaybackStoppedBy(0, Scan::Right, "TONE 440 10");
}

TEST_F(EditorCommands, PlaybackStoppedByALetterTypesIt) {
    ExpectPlaybackStoppedBy('z', ScanCodeOfCharacter('z'), "zTONE 440 10");
}

TEST_F(EditorCommands, PlaybackPlaysEveryLineOfTheBufferAndWritesNothing) {
    WriteSong({"tone 440 10", ";TONE 440 10", "", "Wait 5", "TONE 44 10", "TONE 4050 320"});
    Extended(Scan::P);
    // Set after the load, so this last tone can come from the buffer alone and not from the file.
    EditUntilIdle([] { LineAt(750) = "TONE 45 1"; });
    // Times run from Alt-P at 110: 100 ms of tone to 210, the 50 ms wait to 260, 3200 ms to 3460
    // and 10 ms to 3470. TONE 44 gives no sound and takes no time, and neither do the line that
    // begins with a semicolon and the empty ones.
    const std::vector<PlayedTone> expected = {{440, 2711, 110, 210}, {4050, 294, 260, 3460}, {45, 26515, 3460, 3470}};
    EXPECT_EQ(host.Tones(), expected);
    ExpectWindowShowsBuffer();
    ExpectCursorOn(1, 12);
}

TEST_F(EditorCommands, ASilentSongReturnsAtOnce) {
    WriteSong({"TONE 44 10", "WAIT 0"});
    Extended(Scan::P);
    EditUntilIdle();
    EXPECT_TRUE(host.Tones().empty());
    // Still the time of Alt-P: neither line takes any time.
    EXPECT_EQ(host.NowMs(), 110);
}

}  // namespace
