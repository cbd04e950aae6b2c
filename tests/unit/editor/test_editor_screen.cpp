/*
 * Checks what the song editor draws on an 80 by 25 text screen: the characters and attributes of
 * the title, mode box, note panel, ruler, status line and help box, and of the text window in
 * columns 1 to 40 of rows 6 to 25. Tests that drive the whole editor write a song file, queue keys
 * and call EditUntilIdle, which runs until the keys are used up. A further call starts afresh, so
 * insert mode and cursor do not carry over. The last two tests call the drawing functions inside
 * host.Run instead, where they can alter the buffer between two draws.
 */
#include <gtest/gtest.h>

#include "editor/editor_screen.h"
#include "tests/unit/editor/editor_fixture.h"

namespace {

const std::string Title = "Melodium - VORTEL BBS Chat Sound Composer";
const std::string Credit = "Compose, play and install your board's chat song";
// No drawing expected here uses this character and attribute together, so a cell that still holds
// both has not been written since it was marked.
constexpr uint8_t Marker = 'Z';
constexpr uint8_t MarkerAttribute = 0x4F;

// Returns count + 2 characters: Frame(218, 4, 196, 180) at column 61 fills 61 to 66, so the
// caption can start at 67.
std::string Frame(uint8_t left, int count, uint8_t fill, uint8_t right) {
    return std::string(1, static_cast<char>(left)) + std::string(static_cast<std::size_t>(count), static_cast<char>(fill)) +
           std::string(1, static_cast<char>(right));
}

class EditorScreen : public EditorFixture {
protected:
    // Both mode captions are 15 characters wide and fill columns 63 to 77, so the one drawn last
    // covers the other completely.
    void ExpectModeBox(bool insert) const {
        ExpectCells(61, 1, Frame(218, 4, 196, 180), 3);
        ExpectCells(67, 1, "Melodium", 14);
        ExpectCells(75, 1, Frame(195, 4, 196, 191), 3);
        ExpectCells(61, 2, "\xB3 ", 3);
        if (insert) ExpectCells(63, 2, "  Insert Mode  ", 15);
        else ExpectCells(63, 2, " Typeover Mode ", 11);
        ExpectCells(78, 2, "  \xB3", 3);
        ExpectCells(61, 3, "\xB3    ", 3);
        ExpectCells(66, 3, "Alt-H=Help", 14);
        ExpectCells(76, 3, "    \xB3", 3);
        ExpectCells(61, 4, "\xC0\xC4\xC4\xC4 Alt-P=Play \xC4\xC4\xC4\xD9", 3);
    }
    void ExpectTitle(std::string_view name) const {
        ExpectCells(1, 1, Title, 11);
        // Title has 41 characters, so the rest of the row is blank from 42 up to the mode box at
        // 61. Rows 2 and 3 derive their start from the text length instead.
        ExpectBlank(42, 60, 1);
        ExpectCells(1, 2, Credit, 14);
        ExpectBlank(static_cast<int>(Credit.size()) + 1, 60, 2);
        ExpectCells(1, 3, "File Loaded : ", 11);
        ExpectCells(15, 3, name, 14);
        ExpectBlank(15 + static_cast<int>(name.size()), 60, 3);
    }
    // The panel takes columns 41 to 80 and ends on row 23. Rows 24 and 25 below it must be blank,
    // although the text window to its left runs on to row 25.
    void ExpectPanel() const {
        ExpectCells(41, 5, Frame(218, 38, 196, 191), 3);
        for (int row : {6, 7, 9}) {
            ExpectCells(41, row, "\xB3", 3);
            ExpectCells(80, row, "\xB3", 3);
        }
        for (int row : {8, 10}) ExpectCells(41, row, Frame(195, 38, 196, 180), 3);
        ExpectCells(42, 6, " ", 3);
        ExpectCells(43, 6, "  Verbs:  TONE [hz] [1/100's sec] ", 11);
        ExpectCells(43, 7, "          WAIT [1/100's sec]      ", 11);
        ExpectCells(43, 9, "  Note  Frequencies (hz)           ", 10);
        const char* notes[] = {
            "  C     45  134 268  536 1071 2145 ", "  C#    71  142 284  568 1136 2273 ",
            "  D     75  150 301  602 1204 2408 ", "  D#    80  159 319  638 1275 2551 ",
            "  E     84  169 338  676 1351 2703 ", "  F     90  179 358  716 1432 2864 ",
            "  F#    95  190 379  758 1517 3034 ", "  G     100 201 402  804 1607 3215 ",
            "  G#    106 213 426  851 1703 3406 ", "  A     113 225 451  902 1804 3608 ",
            "  A#    119 239 478  956 1991 3823 ", "  B     127 253 506 1012 2025 4050 "};
        // Twelve notes from row 11 on fill rows 11 to 22, and the bottom edge follows on 23.
        // Border and text are checked apart because their attributes differ.
        for (int note = 0; note < 12; ++note) {
            ExpectCells(41, 11 + note, "\xB3 ", 3);
            ExpectCells(43, 11 + note, notes[note], 14);
            ExpectCells(78, 11 + note, "  \xB3", 3);
        }
        ExpectCells(41, 23, "\xC0\xC4\xC4\xB4", 3);
        ExpectCells(45, 23, " Press Escape to Save and Quit ", 11);
        ExpectCells(76, 23, "\xC3\xC4\xC4\xC4\xD9", 3);
        ExpectBlank(41, 80, 24);
        ExpectBlank(41, 80, 25);
    }
    // The plus marks column 29, the last one that typed text fills before it wraps; 28 + 1 + 11
    // characters span the 40 columns of the window.
    void ExpectRuler() const {
        ExpectCells(1, 5, std::string(28, '-'), 3);
        ExpectCells(29, 5, "+", 11);
        ExpectCells(30, 5, std::string(11, '-'), 3);
    }
    // Marks every cell of the window rows, so that a row written afterwards shows.
    static void MarkWindow() {
        for (int row = 6; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) {
                Cell(column, row)[0] = Marker;
                Cell(column, row)[1] = MarkerAttribute;
            }
    }
    // Both values must match, so a write that changes just the colour also counts as a write.
    bool Marked(int column, int row) const {
        return host.CharAt(column, row) == Marker && host.AttrAt(column, row) == MarkerAttribute;
    }
};

TEST_F(EditorScreen, TheWholeScreenOfALoadedSong) {
    WriteSong({";Intro", "TONE 440 10", "", "WAIT 50"});
    EditUntilIdle();
    ExpectTitle("SONG.MLD");
    ExpectModeBox(true);
    ExpectStatus(1, 7);
    ExpectBlank(24, 60, 4);
    ExpectRuler();
    ExpectPanel();
    ExpectWindowRow(6, ";Intro");
    ExpectWindowRow(7, "TONE 440 10");
    ExpectWindowRow(8, "");
    ExpectWindowRow(9, "WAIT 50");
    for (int row = 10; row <= 25; ++row) ExpectWindowRow(row, "");
    EXPECT_EQ(host.CursorColumn(), 7);
    EXPECT_EQ(host.CursorRow(), 6);
}

TEST_F(EditorScreen, InsShowsTheTypeoverModeAndBack) {
    Extended(Scan::Ins);
    EditUntilIdle();
    ExpectModeBox(false);
    EXPECT_FALSE(Editor.InsertMode);
    Extended(Scan::Ins, 2);  // a fresh run: twice
    EditUntilIdle();
    ExpectModeBox(true);
}

TEST_F(EditorScreen, TheHelpBoxLiesOverRuleAndWindowOnly) {
    WriteSong({"TONE 440 10"});
    Extended(Scan::H);
    EditUntilIdle();  // waiting for the key that closes the help
    ExpectCells(1, 5, Frame(213, 10, 205, 181), 3);
    ExpectCells(13, 5, " Melodium Help ", 15);
    ExpectCells(28, 5, Frame(198, 11, 205, 184), 3);
    const std::pair<std::string, std::string> keys[] = {
        {"Home       ", " Go to Start of Line "}, {"End        ", " Go to End of Line  "},
        {"LeftArrow  ", " Go Left 1 Space "}, {"RightArrow ", " Go Right 1 Space "},
        {"UpArrow    ", " Go Up 1 Line "}, {"DownArrow  ", " Go Down 1 Line "},
        {"PgUp       ", " Go Up 20 Rows "}, {"PgDn       ", " Go Down 20 Rows "},
        {"Del        ", " Delete Char at Cursor "}, {"Ins        ", " Toggle Insert Mode"},
        {"Alt-R      ", " Redraw Screen "}, {"Alt-J      ", " Join Lines "},
        {"Ctrl-Y     ", " Delete Line "}, {"Alt-P      ", " Play Song/Sound"},
        {"Alt-S      ", " Save w/o Exiting"}, {"Alt-X      ", " Exit w/o Saving"},
        {"", ""}, {"Esc        ", " Exit and Save "}};
    for (int row = 6; row <= 23; ++row) {
        // Row minus 6 picks the pair, so 18 pairs fill rows 6 to 23; the empty pair leaves row 22
        // blank between its borders.
        const auto& [key, text] = keys[row - 6];
        ExpectCells(1, row, "\xB3 ", 3);
        ExpectCells(3, row, key, 11);
        ExpectCells(3 + static_cast<int>(key.size()), row, text, 15);
        ExpectBlank(3 + static_cast<int>(key.size() + text.size()), 39, row);
        ExpectCells(40, row, "\xB3", 3);
    }
    ExpectCells(1, 24, Frame(192, 10, 196, 180), 3);
    ExpectCells(13, 24, " Press any key ", 14);
    ExpectCells(28, 24, Frame(195, 11, 196, 217), 3);
    ExpectWindowRow(25, "");
    ExpectTitle("SONG.MLD");
    ExpectModeBox(true);
    ExpectPanel();

    Extended(Scan::H);  // a fresh run: the help, then a key that closes it and is not typed
    Typed("q");
    EditUntilIdle();
    ExpectRuler();
    ExpectWindowRow(6, "TONE 440 10");
    EXPECT_EQ(LineAt(1), "TONE 440 10");
}

TEST_F(EditorScreen, TheStatusLineLeavesNoOldDigit) {
    std::vector<std::string> song = Numbered(12);
    song[6] = "seven chars";  // line 7, 11 characters
    WriteSong(song);
    Extended(Scan::Down, 6);
    Extended(Scan::End);
    EditUntilIdle();
    ExpectStatus(7, 12);
    Extended(Scan::Down, 6);  // a fresh run, on to line 10
    // This run also passes through column 12 before it ends at column 3, so a status line that did
    // not clear behind itself would leave an old digit standing.
    Extended(Scan::End);
    Extended(Scan::Down, 3);  // line 8 holds "L8": the column comes back to 3 and stays
    EditUntilIdle();
    ExpectStatus(10, 3);
    ExpectBlank(23, 60, 4);
}

TEST_F(EditorScreen, TopLine741ShowsTheLastTenLinesAndTheMarkBelow) {
    WriteSong(Numbered(750));
    Extended(Scan::PgDn, 40);  // the 38th and later do nothing
    EditUntilIdle();
    EXPECT_EQ(Editor.TopLine, 741);
    for (int row = 6; row <= 15; ++row) ExpectWindowRow(row, "L" + std::to_string(735 + row));
    for (int row = 16; row <= 25; ++row) {
        ExpectCells(1, row, "- More than allowed 750 lines -", 10);
        ExpectBlank(32, 40, row);
    }
    ExpectCursorOn(741, 3);
}

TEST_F(EditorScreen, ARefreshWritesOnlyTheRowsThatChanged) {
    WriteSong({"one", "a line of some length", "three", "four"});
    host.Run([&] {
        StartModules();
        Editor = EditorState{};
        LoadSong("SONG.MLD");
        FullRedraw();
        MarkWindow();
        // The marks make the screen differ from the buffer, yet nothing may be rewritten: the
        // refresh has to go by what it drew last, not by what the screen holds.
        RefreshWindow();  // after a full redraw nothing is left to write
        // ASSERT_TRUE returns from the lambda only, so after a failure the checks behind host.Run
        // still run.
        for (int row = 6; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) ASSERT_TRUE(Marked(column, row)) << column << "," << row;

        LineAt(2) = "a line";  // shorter: written and cleared to column 40
        LineAt(3) = "three and more";  // longer: written, nothing cleared behind it
        RefreshWindow();
    });
    ExpectWindowRow(7, "a line");
    EXPECT_TRUE(Marked(41, 7));
    // ExpectWindowRow would not do here: the text ends at column 14 and the cells from 15 on must
    // keep their marks.
    ExpectCells(1, 8, "three and more", 15);
    EXPECT_TRUE(Marked(15, 8));
    for (int row : {6, 9, 10, 25})
        for (int column = 1; column <= 80; ++column) EXPECT_TRUE(Marked(column, row)) << column << "," << row;
}

TEST_F(EditorScreen, ALineLongerThan40StaysInsideTheWindow) {
    host.Run([&] {
        StartModules();
        Editor = EditorState{};
        LineAt(1) = std::string_view(std::string(70, 'k'));
        FullRedraw();
        // Column 45 lies inside the panel, so text written at the cursor would damage it unless it
        // is clipped at column 40.
        Editor.CurrentColumn = 45;
        ShowStatus();
        WriteInWindow("more");
    });
    ExpectWindowRow(6, std::string(40, 'k'));
    ExpectCells(41, 6, "\xB3", 3);
    ExpectCells(41, 5, "\xDA", 3);
}

}  // namespace
