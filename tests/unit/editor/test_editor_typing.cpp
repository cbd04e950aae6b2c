/*
 * Checks how keys change the song buffer: wrapping at column 30, insert and typeover mode, Enter,
 * Backspace, Del, Alt-J and the limit of 750 lines. Tests write SONG.MLD, queue keys and run the
 * editor with EditUntilIdle; some pass a callback that replaces buffer lines once the song is
 * loaded. Afterwards they compare the buffer, the cursor and often the screen, since an edit can
 * be right in the buffer and still not be redrawn. The reflow cases call ReflowParagraph directly,
 * and the last test types random text and compares window and buffer while the editor waits for
 * keys.
 */
#include <gtest/gtest.h>

#include <random>

#include "editor/typing.h"
#include "tests/unit/editor/editor_fixture.h"
#include "toolkit/key_reader.h"

namespace {

class EditorTyping : public EditorFixture {
protected:
    // The line behind the expected ones must be empty, which catches a line left over from a join
    // or a wrap. Nothing further down is looked at, and the list must be shorter than the song
    // limit because line size + 1 is read.
    void ExpectLines(const std::vector<std::string>& lines) const {
        for (std::size_t n = 0; n < lines.size(); ++n)
            EXPECT_EQ(LineAt(static_cast<int16_t>(n + 1)).Str(), lines[n]) << "line " << n + 1;
        EXPECT_TRUE(LineAt(static_cast<int16_t>(lines.size() + 1)).Empty()) << "line " << lines.size() + 1;
    }
    // Every line holds its own number, so a line that was shifted shows up as wrong text.
    static void Full750() {
        for (int16_t n = 1; n <= MaxSongLines; ++n) LineAt(n) = std::string_view("L" + std::to_string(n));
    }
};

// 29 characters, with "ffff" in columns 26 to 29. The cursor behind it stands at column 30, where
// the next character wraps.
const std::string Line29 = "aaaa bbbb cccc dddd eeee ffff";

TEST_F(EditorTyping, TheThirtiethCharacterWrapsTheWordWithTheCursor) {
    directory.Write("SONG.MLD", "");
    Typed("the quick brown fox jumps ove");
    EditUntilIdle();
    ExpectLines({"the quick brown fox jumps ove"});
    ExpectCursorOn(1, 30);
    ExpectStatus(1, 1);  // appending leaves the status column alone
    Typed("the quick brown fox jumps over");
    EditUntilIdle();
    ExpectLines({"the quick brown fox jumps", "over"});
    ExpectCursorOn(2, 5);
    ExpectWindowShowsBuffer();
}

TEST_F(EditorTyping, ABlankAtColumn30EndsTheLineAndIsNotStored) {
    directory.Write("SONG.MLD", "");
    Typed(Line29 + " x");
    EditUntilIdle();
    ExpectLines({Line29, "x"});
    ExpectCursorOn(2, 2);
    ExpectWindowShowsBuffer();
}

TEST_F(EditorTyping, TypeoverAtColumn30) {
    struct Case {
        std::string First;
        std::vector<std::string> After;
        int Line, Column;
    };
    const Case cases[] = {
        // a line ending in a blank: Enter only moves, and Q replaces the first character below
        {"aaaa bbbb cccc dddd eeee fff ", {"aaaa bbbb cccc dddd eeee fff ", "Qyz"}, 2, 2},
        // otherwise the last word wraps onto a new line, whatever the line's length, the next line's
        // words flow up behind it, and Q replaces what stands at the cursor's place in the word
        {Line29, {"aaaa bbbb cccc dddd eeee", "ffffQxyz"}, 2, 6},
        {"aaaa bbbb cccc dddd eeee ffffgg", {"aaaa bbbb cccc dddd eeee", "ffffQg xyz"}, 2, 6},
    };
    // In the second case column 5 of "ffff xyz" is the blank, so Q closes the gap. In the third
    // the word starts at column 26, so column 30 becomes column 5 of "ffffgg xyz", and Q replaces
    // the first g.
    for (const Case& c : cases) {
        WriteSong({c.First, "xyz"});
        Extended(Scan::Ins);
        GoTo(1, 30);
        Typed("Q");
        EditUntilIdle();
        ExpectLines(c.After);
        ExpectCursorOn(c.Line, c.Column);
        ExpectWindowShowsBuffer();
    }
}

TEST_F(EditorTyping, AFullLineInInsertModeWrapsBeforeTheInsert) {
    struct Case {
        std::string Line;
        int Column;
        std::vector<std::string> After;
        int ToLine, ToColumn;
    };
    // A cursor inside the moved word keeps its offset. In the second case the word starts at
    // column 9, so column 10 becomes column 2 of the new line and the X leaves the cursor at 3. In
    // the last one the word starts at 3, so 30 becomes 28 and then 29.
    const Case cases[] = {
        {Line29, 12, {"aaaa bbbb cXccc dddd eeee", "ffff"}, 1, 13},
        {"abcdefg abcdefghijklmnopqrstu", 10, {"abcdefg", "aXbcdefghijklmnopqrstu"}, 2, 3},
        // two blanks before the moved word: the cursor keeps its place in the word
        {"abcdefghijklmnopqrstuv.  wxyz", 28, {"abcdefghijklmnopqrstuv.", "wxQyz"}, 2, 4},
        // on a blank in front of the moved word: the cursor stays, and the character ends the word
        // before the blank
        {Line29, 25, {"aaaa bbbb cccc dddd eeeeX", "ffff"}, 1, 26},
        {"abcdefghijklmnopqrstuv.  wxyz", 24, {"abcdefghijklmnopqrstuv.X", "wxyz"}, 1, 25},
        // a word longer than 40 moves whole
        {"a " + std::string(60, 'b'), 30, {"a", std::string(27, 'b') + "X" + std::string(33, 'b')}, 2, 29},
    };
    for (const Case& c : cases) {
        // Only the last case is longer than 40 characters; the callback below puts its full 62
        // into the buffer after the load.
        WriteSong({c.Line.substr(0, 40)});
        GoTo(1, 1);
        Extended(Scan::Right, c.Column - 1);
        // The expected second line tells which key to type. Each case needs at least two lines in
        // After, or After[1] would not exist.
        Typed(c.After[1].find('Q') != std::string::npos ? "Q" : "X");
        EditUntilIdle([&] { LineAt(1) = std::string_view(c.Line); });
        ExpectLines(c.After);
        ExpectCursorOn(c.ToLine, c.ToColumn);
        ExpectWindowShowsBuffer();
    }
}

TEST_F(EditorTyping, AWordLongerThanTheLineGoesOnAtTheNextLine) {
    directory.Write("SONG.MLD", "");
    Typed(std::string(35, 'w'));
    EditUntilIdle();
    // There is no blank before the 30th w and so no word start to move: 29 stay and the other 6 go
    // on below.
    ExpectLines({std::string(29, 'w'), std::string(6, 'w')});
    ExpectCursorOn(2, 7);
    ExpectWindowShowsBuffer();
}

TEST_F(EditorTyping, TheWrapPullsTheNextLinesWordsUp) {
    WriteSong({Line29, "gg hh ii", std::string(16, 'j') + " k", "", "after"});
    Extended(Scan::End);
    Typed("x");
    EditUntilIdle();
    // "ffffx gg hh ii" is 14 characters long. The next word has 16, and 14 + 1 + 16 = 31 does not
    // fit, so the third line stays as it is.
    ExpectLines({"aaaa bbbb cccc dddd eeee", "ffffx gg hh ii", std::string(16, 'j') + " k", "", "after"});
    ExpectCursorOn(2, 6);
    ExpectWindowShowsBuffer();
}

// Words are pulled up until an empty line or a line that starts with a blank. Trailing blanks are
// dropped, and a line ending in a full stop, question mark or exclamation mark gets two blanks
// before the next word.
TEST_F(EditorTyping, Reflow) {
    struct Case {
        std::vector<std::string> Before, After;
    };
    // The pairs with runs of a and b pin down the limit: 10 + 1 + 17 = 28 goes up, 10 + 1 + 18 =
    // 29 does not. The second blank after a full stop is not counted, so 10 + 2 + 17 = 29 still
    // goes up.
    const Case cases[] = {
        {{"ffff", "gg hh ii", "more", "", "x"}, {"ffff gg hh ii more", "", "x"}},
        {{"end.", "next word"}, {"end.  next word"}},
        {{"why?", "a b"}, {"why?  a b"}},
        {{"Yes!", "a"}, {"Yes!  a"}},
        {{"ab", "", "cd"}, {"ab", "", "cd"}},
        {{"ab", " cd"}, {"ab", " cd"}},
        {{"ab  ", "cd  ", "ef"}, {"ab cd ef"}},
        {{"aaaaaaaaaa", std::string(17, 'b') + " cc"}, {"aaaaaaaaaa " + std::string(17, 'b'), "cc"}},
        {{"aaaaaaaaaa", std::string(18, 'b') + " cc"}, {"aaaaaaaaaa", std::string(18, 'b') + " cc"}},
        {{"aaaaaaaaa.", std::string(17, 'b')}, {"aaaaaaaaa.  " + std::string(17, 'b')}},
        {{"one", "two three", "four five six seven eight", "nine"},
         {"one two three four five six", "seven eight nine"}},
    };
    for (const Case& c : cases) {
        host.Run([&] {
            Editor = EditorState{};
            for (std::size_t n = 0; n < c.Before.size(); ++n) LineAt(static_cast<int16_t>(n + 1)) = std::string_view(c.Before[n]);
            ReflowParagraph();
        });
        ExpectLines(c.After);
    }
}

TEST_F(EditorTyping, EnterSplitsInInsertModeAndOnlyMovesInTypeover) {
    WriteSong({"TONE 440 10", "next"});
    GoTo(1, 6);
    Enter();
    EditUntilIdle();
    ExpectLines({"TONE", "440 10", "next"});
    ExpectCursorOn(2, 1);
    ExpectWindowShowsBuffer();

    // The first run did not save, so the file still holds the unsplit line.
    Extended(Scan::Ins);
    GoTo(1, 6);
    Enter();
    EditUntilIdle();
    ExpectLines({"TONE 440 10", "next"});
    ExpectCursorOn(2, 1);
}

TEST_F(EditorTyping, EnterOnTheLastTwoRowsPagesTheWindow) {
    struct Case {
        int Line, TopLine, NewLineRow;
    };
    // On the second page, TopLine 21: rows 23, 24 and 25.
    for (const Case c : {Case{38, 21, 24}, Case{39, 40, 6}, Case{40, 41, 6}}) {
        WriteSong(Numbered(60));
        Extended(Scan::PgDn);
        Extended(Scan::Down, c.Line - 21);
        Extended(Scan::End);
        Enter();
        EditUntilIdle();
        EXPECT_EQ(Editor.TopLine, c.TopLine) << c.Line;
        ExpectCursorOn(c.Line + 1, 1);
        EXPECT_EQ(host.CursorRow(), c.NewLineRow) << c.Line;
        EXPECT_TRUE(LineAt(static_cast<int16_t>(c.Line + 1)).Empty());
        EXPECT_EQ(LineAt(static_cast<int16_t>(c.Line + 2)), "L" + std::to_string(c.Line + 1));
        ExpectWindowShowsBuffer();
    }
}

TEST_F(EditorTyping, BackspaceAtColumn1) {
    struct Case {
        std::string Upper;
        bool Insert;
        std::vector<std::string> After;
    };
    const Case cases[] = {
        {"abc", true, {"abc def"}},
        {"abc ", true, {"abc def"}},
        {"", true, {"def"}},
        {std::string(20, 'u'), true, {std::string(20, 'u'), "def" + std::string(17, 'd')}},
        {"abc", false, {"abc", "def"}},
    };
    for (const Case& c : cases) {
        // Only the pair that is too long to join needs the long lower line, 20 + 20 characters;
        // the other cases use "def".
        const std::string lower = c.After.size() == 2 && c.Insert ? c.After[1] : "def";
        WriteSong({c.Upper, lower});
        if (!c.Insert) Extended(Scan::Ins);
        GoTo(2, 1);
        BackspaceKey();
        EditUntilIdle();
        ExpectLines(c.After);
        // The cursor goes behind the old end of the upper line, joined or not: for "abc" that is
        // column 4, on the blank the join put in.
        ExpectCursorOn(1, static_cast<int>(c.Upper.size()) + 1);
        ExpectWindowShowsBuffer();
    }
}

TEST_F(EditorTyping, BackspaceAtTheStartOfTheSongChangesNothing) {
    WriteSong({"abc", "def"});
    GoTo(1, 1);
    BackspaceKey();
    EditUntilIdle();
    ExpectLines({"abc", "def"});
    ExpectWindowShowsBuffer();
}

TEST_F(EditorTyping, DelAtTheEndJoinsWhatStaysShorterThan40) {
    // The limit counts the two lines without the joining blank: 20 + 19 = 39 joins into 40
    // characters, while 20 + 20 = 40 below stays apart.
    WriteSong({std::string(20, 'a'), std::string(19, 'b')});
    Extended(Scan::End);
    Extended(Scan::Del);
    EditUntilIdle();
    ExpectLines({std::string(20, 'a') + " " + std::string(19, 'b')});
    ExpectWindowShowsBuffer();
    ExpectCursorOn(1, 21);

    WriteSong({std::string(20, 'a'), std::string(20, 'b')});
    Extended(Scan::End);
    Extended(Scan::Del);
    EditUntilIdle();
    ExpectLines({std::string(20, 'a'), std::string(20, 'b')});
}

TEST_F(EditorTyping, DelOnACharacterBlanksTheOldLastCell) {
    WriteSong({"TONE 440 10"});
    GoTo(1, 6);
    Extended(Scan::Del);
    EditUntilIdle();
    ExpectLines({"TONE 40 10"});
    // The line shrinks from 11 to 10 characters, so column 11 must be overwritten with a blank or
    // the old 0 would stay on the screen.
    ExpectWindowRow(6, "TONE 40 10");
    ExpectCursorOn(1, 6);
    ExpectStatus(1, 6);
}

TEST_F(EditorTyping, InsertingWritesTheRestOfTheLineButNotPastColumn40) {
    WriteSong({"x"});
    GoTo(1, 5);
    Typed("X");
    EditUntilIdle([] { LineAt(1) = std::string_view(std::string(45, 'i')); });
    ExpectWindowRow(6, "iiiiX" + std::string(35, 'i'));
    ExpectCells(41, 6, "\xB3", 3);
    // With no blank to wrap at, the line grows in place from 45 to 46 characters, although it is
    // far beyond 29.
    EXPECT_EQ(LineLength(), 46);
    ExpectCursorOn(1, 6);
    ExpectStatus(1, 6);
}

TEST_F(EditorTyping, AltJWithAnEmptyNextLine) {
    WriteSong({"abc", "", "def"});
    Extended(Scan::J);
    EditUntilIdle();
    ExpectLines({"abc ", "def"});
    ExpectCursorOn(1, 4);
    ExpectWindowShowsBuffer();
}

TEST_F(EditorTyping, AFullLineRefusesAnInsertAndKeepsItsLastCharacter) {
    // 40 + 1 + 38 + 1 = 80 characters. The Z at the end differs from the rest, so an insert that
    // pushed the last character out would show.
    std::string full = std::string(40, 'f') + " " + std::string(38, 'g') + "Z";
    WriteSong({"x"});
    GoTo(1, 1);
    Extended(Scan::Right, 9);
    Typed("Q");
    EditUntilIdle([&] { LineAt(1) = std::string_view(full); });
    EXPECT_EQ(LineAt(1).Str(), full);
    ExpectCursorOn(1, 10);
    ExpectWindowRow(6, full.substr(0, 40));
}

TEST_F(EditorTyping, NoLineIsAddedWhileLine750HoldsText) {
    struct Case {
        std::string Keys;  // E Enter, x a wrapping character
        int Line;
    };
    for (const Case& c : {Case{"E", 3}, Case{"x", 3}, Case{"E", 750}}) {
        WriteSong({"x"});
        if (c.Line == 750) Extended(Scan::PgDn, 37), Extended(Scan::Down, 9);
        else GoTo(c.Line, 1);
        Extended(Scan::End);
        if (c.Keys == "E") Enter();
        else Typed("y");
        EditUntilIdle([&] {
            Full750();
            LineAt(3) = std::string_view(Line29);
        });
        for (int16_t n : {int16_t{1}, int16_t{4}, int16_t{749}, int16_t{750}}) EXPECT_EQ(LineAt(n), "L" + std::to_string(n));
        EXPECT_EQ(LineAt(3).Str(), Line29);
        ExpectCells(1, 3, "Song is full: 750 lines, no line can be added.", 12);
        EXPECT_TRUE(host.Tones().empty());
        ExpectCursorOn(c.Line, c.Line == 3 ? 30 : 5);
        ExpectWindowShowsBuffer();
    }
}

TEST_F(EditorTyping, Line750CannotJoinOrSplitBelowItself) {
    WriteSong(Numbered(749));
    Extended(Scan::PgDn, 37);
    Extended(Scan::Down, 9);  // line 750, empty
    Typed("end");
    Extended(Scan::J);
    Extended(Scan::Del);
    Enter();
    EditUntilIdle();
    EXPECT_EQ(LineAt(750), "end");
    EXPECT_EQ(LineAt(749), "L749");
    ExpectCursorOn(750, 4);
    ExpectCells(1, 3, "Song is full: 750 lines, no line can be added.", 12);
}

// Whatever is typed into a new song, no character but a blank is lost or moved out of order, no
// line holds more than 29, and after every key the window shows the buffer.
TEST_F(EditorTyping, TypingNeverLosesACharacterAndTheWindowFollows) {
    // A fixed seed gives the same texts on each run, because the standard defines the sequence of
    // mt19937.
    std::mt19937 random(20261222);
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789;";
    for (int run = 0; run < 60; ++run) {
        std::string typed;
        const int length = 50 + static_cast<int>(random() % 400);
        // One character in 2 up to one in 13 is a blank, which mixes short words with some longer
        // than a line.
        const int blankOdds = 2 + static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i)
            typed += random() % blankOdds == 0 ? ' ' : alphabet[random() % alphabet.size()];
        directory.Write("SONG.MLD", "");
        Typed(typed);
        // Static, so that the hook can reach it without a capture.
        static int failures;
        failures = 0;
        EditUntilIdle([] {
            KeyReader.IdleHook = [] {
                // After the first key with a mismatch the hook stops comparing, so the count
                // covers that one screen only.
                if (failures > 0) return;
                for (int r = 0; r < 20; ++r) {
                    const int number = Editor.TopLine + r;
                    const std::string line = number <= 750 ? LineAt(static_cast<int16_t>(number)).Str() : "";
                    for (int column = 1; column <= 40; ++column) {
                        const char expected = column <= static_cast<int>(line.size()) ? line[column - 1] : ' ';
                        if (Cell(column, r + 6)[0] != static_cast<uint8_t>(expected)) ++failures;
                    }
                }
            };
        });
        // Blanks are left out because a wrap may drop them; the other characters must come back in
        // the order typed.
        std::string kept, wanted;
        for (const char c : typed)
            if (c != ' ') wanted += c;
        for (int16_t n = 1; n <= MaxSongLines; ++n) {
            EXPECT_LE(LineAt(n).Length(), 29) << typed;
            for (const char c : LineAt(n).View())
                if (c != ' ') kept += c;
        }
        EXPECT_EQ(kept, wanted) << typed;
        EXPECT_EQ(failures, 0) << typed;
        at = 100;
    }
}

}  // namespace
