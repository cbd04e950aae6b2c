/*
 * Calls the functions of the song buffer directly on the scripted host, without the edit loop or
 * any keys. A test body runs inside OnMachine, which resets the global Editor first, and picks its
 * line by setting Editor.CurrentLine before calls that take no line number. Editor outlives the
 * run, so some checks read it after OnMachine has returned. The tests of loading and saving use
 * real files in the fixture's temporary directory and compare the bytes written.
 */
#include <gtest/gtest.h>

#include "editor/editor_buffer.h"
#include "editor/song_file.h"
#include "platform/hardware/console.h"
#include "tests/unit/editor/editor_fixture.h"
#include "tests/unit/file_call_log.h"

namespace {

class EditorBuffer : public EditorFixture {
protected:
    // Runs body on the machine with a fresh editor state.
    void OnMachine(const std::function<void()>& body) {
        host.Run([&] {
            // Without this reset a second OnMachine in the same test would begin with what the
            // first one left in Editor.
            Editor = EditorState{};
            body();
        });
    }
    static void Fill(int count) {
        // Nothing here sets Editor.LineCount, so a test that checks it has to call RecountLines
        // first.
        for (int16_t n = 1; n <= count; ++n) LineAt(n) = std::string_view("L" + std::to_string(n));
    }
    static int Occurrences(const std::string& screen, const std::string& text) {
        int count = 0;
        // The search resumes one character after the last match, so overlapping matches count too:
        // "aa" is found twice in "aaa".
        for (auto at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) ++count;
        return count;
    }
};

TEST_F(EditorBuffer, InsertAndDeleteLinesAtTheEnds) {
    OnMachine([] {
        Fill(5);
        Editor.CurrentLine = 1;
        EXPECT_TRUE(InsertLineAt("first"));
        EXPECT_EQ(LineAt(1), "first");
        EXPECT_EQ(LineAt(2), "L1");
        EXPECT_EQ(LineAt(6), "L5");
        Editor.CurrentLine = 750;
        EXPECT_TRUE(InsertLineAt("last"));
        EXPECT_EQ(LineAt(750), "last");
        EXPECT_EQ(LineAt(6), "L5");
        // Deleting line 750 only empties it.
        DeleteLineAt();
        EXPECT_TRUE(LineAt(750).Empty());
        EXPECT_EQ(LineAt(6), "L5");
        Editor.CurrentLine = 1;
        DeleteLineAt();
        EXPECT_EQ(LineAt(1), "L1");
        EXPECT_EQ(LineAt(5), "L5");
        EXPECT_TRUE(LineAt(6).Empty());
        RecountLines();
        EXPECT_EQ(Editor.LineCount, 5);
    });
}

TEST_F(EditorBuffer, InsertIsRefusedWhileLine750HoldsText) {
    OnMachine([] {
        Fill(750);
        Editor.CurrentLine = 3;
        EXPECT_FALSE(InsertLineAt("new"));
        for (int n : {1, 3, 4, 749, 750}) EXPECT_EQ(LineAt(static_cast<int16_t>(n)), "L" + std::to_string(n));
        EXPECT_FALSE(CanInsertLineAt(751));
        LineAt(750) = SongLine();
        EXPECT_TRUE(InsertLineAt("new"));
        EXPECT_EQ(LineAt(3), "new");
        EXPECT_EQ(LineAt(750), "L749");
    });
}

TEST_F(EditorBuffer, LineHelpers) {
    OnMachine([] {
        Editor.CurrentLine = 2;
        LineAt(2) = "   ";
        TrimLineEnd();
        EXPECT_TRUE(LineAt(2).Empty());
        EXPECT_EQ(LastCharOfLine(), ' ');
        AppendBlank();
        EXPECT_EQ(LineAt(2), " ");
        LineAt(2) = std::string_view(std::string(80, 'x'));
        AppendBlank();
        EXPECT_EQ(LineLength(), 80);
        // One past the buffer: the helpers answer as for an empty line.
        Editor.CurrentLine = 751;
        EXPECT_EQ(LineLength(), 0);
        EXPECT_EQ(CharAtCursor(), ' ');
    });
}

TEST_F(EditorBuffer, SeparatorsAndWordStops) {
    struct Case {
        int16_t Column;
        bool Separator;
    };
    // "a;._7q " and past its end
    const Case cases[] = {{1, false}, {2, true}, {3, true}, {4, false}, {5, false}, {6, false}, {7, true}, {8, true}};
    OnMachine([&] {
        LineAt(1) = "a;._7q ";
        for (const Case& c : cases) {
            Editor.CurrentColumn = c.Column;
            EXPECT_EQ(IsSeparatorAtCursor(), c.Separator) << "column " << c.Column;
            // Column 4 holds '_' right after a separator and is still no word stop; column 8 is
            // one past the seven characters.
            EXPECT_EQ(AtWordStop(), c.Column == 1 || c.Column == 8) << "column " << c.Column;
        }
        LineAt(1) = SongLine();
        Editor.CurrentColumn = 0;
        EXPECT_EQ(CharAtCursor(), 0);
    });
}

TEST_F(EditorBuffer, LoadsUpTo750LinesAndSaysSoWhenThereAreMore) {
    struct Case {
        int Lines;
        int Messages;
    };
    for (const Case c : {Case{750, 0}, Case{751, 1}, Case{752, 1}}) {
        WriteSong(Numbered(c.Lines));
        bool opened = false;
        OnMachine([&] {
            // Cleared so that the count below covers this load's message alone.
            ClearScreen();
            opened = LoadSong("SONG.MLD");
        });
        EXPECT_TRUE(opened);
        EXPECT_EQ(LineAt(750), "L750");
        EXPECT_EQ(Editor.LineCount, 750);
        EXPECT_EQ(Editor.OnDisk.TooManyLines, c.Lines > 750);
        EXPECT_EQ(Occurrences(host.ScreenDump(), "Too many lines to load entire file"), c.Messages) << c.Lines;
    }
}

// Loading stops once the buffer is full and a line more shows the cut, however long the file.
TEST_F(EditorBuffer, AHugeFileIsReadOnlyAsFarAsTheBufferHolds) {
    std::string bytes;
    for (int n = 1; n <= 33000; ++n) bytes += "TONE 440 " + std::to_string(n % 300 + 1) + "\r\n";
    directory.Write("HUGE.MLD", bytes);
    std::size_t firstLines = 0;
    for (int n = 1; n <= 750; ++n) firstLines += ("TONE 440 " + std::to_string(n % 300 + 1) + "\r\n").size();
    FileCallLog log;
    OnMachine([] {
        ClearScreen();
        EXPECT_TRUE(LoadSong("HUGE.MLD"));
        EXPECT_EQ(LineAt(750), "TONE 440 151");
        EXPECT_TRUE(Editor.OnDisk.Cut);
    });
    // The first 750 lines take 10178 bytes of a file of 450120, so at most 14274 may be read; the
    // 4096 are room for reading ahead of the line being taken.
    EXPECT_LE(log.BytesRead["HUGE.MLD"], static_cast<int64_t>(firstLines + 4096));
}

TEST_F(EditorBuffer, LoadsCutLinesAndSavesWhatTheBufferHolds) {
    WriteSong({std::string(60, 'a'), "TONE 440 10   ", "", "x"});
    OnMachine([] {
        EXPECT_TRUE(LoadSong("SONG.MLD"));
        EXPECT_EQ(LineAt(1), std::string(40, 'a'));
        EXPECT_TRUE(SaveSongTo("OUT.MLD").Saved());
    });
    EXPECT_EQ(directory.Read("OUT.MLD"), Lines({std::string(40, 'a'), "TONE 440 10   ", "", "x"}));
}

TEST_F(EditorBuffer, EmptyAndMissingFiles) {
    directory.Write("EMPTY.MLD", "");
    OnMachine([] {
        EXPECT_TRUE(LoadSong("EMPTY.MLD"));
        EXPECT_EQ(Editor.LineCount, 0);
        EXPECT_FALSE(LoadSong("MISSING.MLD"));
        // The missing song counts 1 for its opening line, while the existing empty file above
        // counts 0.
        EXPECT_EQ(Editor.LineCount, 1);
        EXPECT_EQ(LineAt(1), ";A new song by you");
        EXPECT_TRUE(LineAt(2).Empty());
    });
}

TEST_F(EditorBuffer, SavesUpToTheLastLineWithText) {
    OnMachine([] {
        LineAt(1) = "one";
        LineAt(5) = "five";
        LineAt(6) = "";
        EXPECT_TRUE(SaveSongTo("FIVE.MLD").Saved());
        EXPECT_EQ(Editor.LineCount, 5);
        ClearSongLines();
        EXPECT_TRUE(SaveSongTo("NONE.MLD").Saved());
    });
    EXPECT_EQ(directory.Read("FIVE.MLD"), "one\r\n\r\n\r\n\r\nfive\r\n");
    EXPECT_TRUE(std::filesystem::exists(directory.File("NONE.MLD")));
    EXPECT_EQ(directory.Read("NONE.MLD"), "");
}

}  // namespace
