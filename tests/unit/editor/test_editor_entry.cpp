// The "E" service on the scripted host with real files: the name asked, settled or picked, the
// editor run on it, the questions on leaving and saves that fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/song_editor.h"
#include "melodium/main_menu.h"
#include "tests/unit/editor/editor_fixture.h"
#include "tests/unit/screen_expect.h"
#include "toolkit/input_field.h"

namespace {

const std::string Prompt = "Edit which file (Hit enter for directory) :";

class EditorEntry : public EditorFixture {
protected:
    void Mouse() {
        host.MoveAt(at += 10, 6, 0);
        host.MoveAt(at += 10, 0, 4);
        host.ButtonAt(at += 300, 0, true);
        host.ButtonAt(at += 10, 0, false);
        host.ButtonAt(at += 300, 1, true);
        host.ButtonAt(at += 10, 1, false);
        at += 300;
    }
    void ExpectTitle(const std::string& name) const { ExpectMessage({{"File Loaded : ", 11}, {name, 14}}); }
    // Row 3 up to column 57: the pieces, then blanks.
    void ExpectMessage(const std::vector<Piece>& pieces) const {
        int column = 1;
        for (const Piece& piece : pieces) {
            ExpectCells(column, 3, piece.Text, piece.Attribute);
            column += static_cast<int>(piece.Text.size());
        }
        ExpectBlank(column, 57, 3);
    }
};

TEST_F(EditorEntry, TheQuestionStandsBelowTheMenuInTheEditorsField) {
    host.TypeAt(100, "e");
    EXPECT_THROW(host.Run([] { MainMenu(); }), ScriptExhausted);
    ExpectRow(host, 11, {{"What'll it be? ", 11}, {"(", 9}, {"DPEQ", 15}, {")", 9}, {":", 3}, {" E", 14}});
    ExpectRow(host, 12, {});
    ExpectCells(1, 13, Prompt, 0x0E);
    ExpectCells(44, 13, std::string(12, '\xFA'), 0x1F);
    ExpectBlank(56, 80, 13);
    EXPECT_EQ(host.CursorColumn(), 44);
    EXPECT_EQ(host.CursorRow(), 13);
    EXPECT_TRUE(InputSettings.StartInsert && InputSettings.CursorAtStart && InputSettings.FirstKeyClears);
    EXPECT_TRUE(InputSettings.FinishKeys.test(27) && InputSettings.FinishKeys.test(13));
    EXPECT_EQ(InputSettings.FinishKeys.count(), 2u);
}

struct NameCase {
    const char* Answer;
    std::vector<std::string> Existing;  // each holding "TONE 440 10"
    const char* Edited;
    bool Loaded;
};

TEST_F(EditorEntry, TheAnswerIsSettledAndLoadedWhenItExists) {
    const NameCase cases[] = {
        {"song", {"SONG.MLD"}, "SONG.MLD", true},
        {"SoNg", {}, "SONG.MLD", false},
        {"song.txt", {"SONG.TXT"}, "SONG.TXT", true},
        {"song.txt", {}, "SONG.MLD", false},
        {"C:\\TUNES\\NEW", {}, "NEW.MLD", false},
        {"SUB.D\\SONG", {}, "SONG.MLD", false},  // a dot in a directory: no extension is added
        // longer names as DOS stores them, whether the file exists or not
        {"verylongname", {}, "VERYLONG.MLD", false},
        {"verylongname", {"VERYLONG.MLD"}, "VERYLONG.MLD", true},
        {"song.text", {"SONG.TEX"}, "SONG.TEX", true},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.Answer);
        TempDirectory songs;
        Restart(songs.Path);
        for (const std::string& name : c.Existing) songs.Write(name, "TONE 440 10\r\n");
        Answer(c.Answer);
        Extended(Scan::X);
        EXPECT_TRUE(RunEditSong());
        EXPECT_EQ(Editor.SongFileName, c.Edited);
        EXPECT_EQ(LineAt(1), c.Loaded ? "TONE 440 10" : NewSong);
        ExpectTitle(c.Edited);
        ExpectCursorOn(1, c.Loaded ? 12 : 19);
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(songs.Path)) files.push_back(entry.path().filename().string());
        EXPECT_EQ(files, c.Existing) << "Alt-X writes nothing";
    }
}

TEST_F(EditorEntry, ANameThatDosCannotHoldIsAskedAgain) {
    const std::pair<const char*, const char*> cases[] = {
        {"my song", "cannot hold a blank"}, {"*", "cannot hold '*'"}, {"a?", "cannot hold '?'"},
        {"x;y", "cannot hold ';'"}, {"a,b", "cannot hold ','"}, {"a=b", "cannot hold '='"},
        {"a+b", "cannot hold '+'"}, {"[a]", "cannot hold '['"}, {"a\"b", "cannot hold '\"'"},
        {"<a", "cannot hold '<'"}, {"a>", "cannot hold '>'"}, {"a|b", "cannot hold '|'"},
        // The dots of the name itself, after its drive and directories.
        {".", "cannot begin with a dot"}, {"..", "cannot begin with a dot"}, {".abc", "cannot begin with a dot"},
        {"sub\\.abc", "cannot begin with a dot"}, {"a..b", "cannot hold more than one dot"},
        {"a.b.c", "cannot hold more than one dot"}, {"c:a.b.c", "cannot hold more than one dot"},
    };
    for (const auto& [answer, why] : cases) {
        SCOPED_TRACE(answer);
        Restart(directory.Path);
        Answer(answer);
        EXPECT_FALSE(RunEditSong()) << "the question is asked again";
        ExpectRow(host, 15, {{"A file name " + std::string(why) + ": type another.", 0x0C}});
        ExpectCells(1, 13, Prompt, 0x0E);
        ExpectCells(44, 13, std::string(12, '\xFA'), 0x1F);  // asked afresh
        EXPECT_EQ(host.CursorRow(), 13);
    }
    for (const char* answer : {"sub\\", "c:"}) {
        SCOPED_TRACE(answer);
        Restart(directory.Path);
        Answer(answer);
        EXPECT_FALSE(RunEditSong());
        ExpectRow(host, 15, {{"A drive or directory is not a file name: type another.", 0x0C}});
    }
    // A control byte, then a good name: the song is edited under it.
    Restart(directory.Path);
    host.KeyAt(at += 10, 1, 30);
    Enter();
    Answer("tune");
    Extended(Scan::X);
    EXPECT_TRUE(RunEditSong());
    EXPECT_EQ(Editor.SongFileName, "TUNE.MLD");
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

// The picker's own dialog takes any name: the editor refuses what it returns as it refuses a typed
// name, and asks again.
TEST_F(EditorEntry, ANameTypedInThePickersDialogIsCheckedToo) {
    const std::pair<const char*, const char*> cases[] = {
        {"a b", "cannot hold a blank"}, {"p;q", "cannot hold ';'"}, {"a.b.c", "cannot hold more than one dot"}};
    for (const auto& [answer, why] : cases) {
        SCOPED_TRACE(answer);
        Restart(directory.Path);
        Enter();  // no songs: the picker asks for a name
        Answer(answer);
        EXPECT_FALSE(RunEditSong());
        ExpectRow(host, 15, {{"A file name " + std::string(why) + ": type another.", 0x0C}});
        ExpectCells(1, 13, Prompt, 0x0E);
        ExpectCells(44, 13, std::string(12, '\xFA'), 0x1F);
        EXPECT_EQ(host.CursorRow(), 13);
    }
    Restart(directory.Path);
    Enter();
    Answer("tune");
    Extended(Scan::X);
    EXPECT_TRUE(RunEditSong());
    EXPECT_EQ(Editor.SongFileName, "TUNE.MLD");
}

TEST_F(EditorEntry, ALongNameIsSavedAndShownAsDosStoresIt) {
    Answer("verylongname");
    Typed("x");
    Esc();
    Typed("yn");
    EXPECT_TRUE(RunEditSong());
    EXPECT_EQ(Files(), std::vector<std::string>{"VERYLONG.MLD"});
    EXPECT_EQ(directory.Read("VERYLONG.MLD"), Lines({NewSong + "x"}));
    EXPECT_EQ(host.Row(3).substr(0, 37), "Use \"VERYLONG.MLD\" as your CHAT.DAT? ");
}

// A song whose name is a directory: the message names it and says so, and no backup that was
// never made.
TEST_F(EditorEntry, ASaveOverADirectoryNamesItAndWhy) {
    std::filesystem::create_directory(directory.File("SUB.MLD"));
    Answer("sub");
    Typed("x");
    Extended(Scan::S);
    EXPECT_FALSE(RunEditSong());
    ExpectMessage({{"\"SUB.MLD\" not saved: a directory; kept as \"SUB.SAV\".", 12}});
    EXPECT_EQ(directory.Read("SUB.SAV"), Lines({NewSong + "x"}));
}

TEST_F(EditorEntry, AnEmptyAnswerOpensThePicker) {
    directory.Write("ALARM.MLD", "TONE 440 10\r\n");
    directory.Write("B.MLD", "WAIT 5\r\n");
    // Esc keeps the value empty, as Enter on nothing and the right button do; after a refusal too.
    for (const bool refusedFirst : {false, true}) {
        for (int way = 0; way < 3; ++way) {
            SCOPED_TRACE(way + (refusedFirst ? 3 : 0));
            Restart(directory.Path);
            if (refusedFirst) Answer("a*b");
            if (way == 0) Esc();
            if (way == 1) Enter();
            if (way == 2) {
                host.ButtonAt(at += 10, 1, true);
                host.ButtonAt(at += 10, 1, false);
            }
            EXPECT_FALSE(RunEditSong());
            EXPECT_EQ(host.CharAt(2, 5), 218);
            EXPECT_EQ(host.Row(5).substr(3, 8), "C:\\*.MLD");
            ExpectCells(3, 6, " ALARM.MLD    ", 0x3B);
            ExpectCells(17, 6, " B.MLD        ", 0x1F);
        }
    }
}

TEST_F(EditorEntry, ACancelledPickerEditsNothing) {
    directory.Write("ALARM.MLD", "TONE 440 10\r\n");
    Esc();
    Esc();
    EXPECT_TRUE(RunEditSong());
    EXPECT_EQ(Editor.SongFileName, "");
    EXPECT_EQ(Files(), std::vector<std::string>{"ALARM.MLD"});
    ExpectCells(1, 13, Prompt, 0x0E);  // the picker gave the screen back
}

TEST_F(EditorEntry, APickedSongIsSavedUnderItsFullPathAndCopiedToChatDat) {
    WriteSong({"TONE 440 10"}, "ALARM.MLD");
    WriteSong({"WAIT 5"}, "B.MLD");
    Enter();
    Enter();  // the first name in the picker
    Typed(" x");
    Esc();
    Typed("yy");
    EXPECT_TRUE(RunEditSong());
    EXPECT_EQ(Editor.SongFileName, "C:\\ALARM.MLD");
    EXPECT_EQ(directory.Read("ALARM.MLD"), Lines({"TONE 440 10 x"}));
    EXPECT_EQ(directory.Read("CHAT.DAT"), Lines({"TONE 440 10 x"}));
    ExpectMessage({{"\"C:\\ALARM.MLD\" saved as your CHAT.DAT.", 11}});
}

struct LeavingCase {
    const char* Answers;
    bool SongWritten;
    bool ChatWritten;
    std::vector<Piece> LastMessage;
};

TEST_F(EditorEntry, TheTwoQuestionsOnLeaving) {
    const LeavingCase cases[] = {
        {"N", false, false, {{"Save \"SONG.MLD\"? ", 3}, {"N", 14}}},
        {"n", false, false, {{"Save \"SONG.MLD\"? ", 3}, {"N", 14}}},
        {"YN", true, false, {{"Use \"SONG.MLD\" as your CHAT.DAT? ", 3}, {"N", 14}}},
        {"yn", true, false, {{"Use \"SONG.MLD\" as your CHAT.DAT? ", 3}, {"N", 14}}},
        {"YY", true, true, {{"\"SONG.MLD\" saved as your CHAT.DAT.", 11}}},
    };
    const std::string written = Lines({NewSong, "TONE 440 10", "", "WAIT 5"});
    for (const LeavingCase& c : cases) {
        SCOPED_TRACE(c.Answers);
        TempDirectory songs;
        Restart(songs.Path);
        Answer("song");
        Enter();
        Typed("TONE 440 10");
        Enter();
        Enter();
        Typed("WAIT 5");
        Esc();
        Typed(c.Answers);
        EXPECT_TRUE(RunEditSong());
        ExpectMessage(c.LastMessage);
        EXPECT_EQ(std::filesystem::exists(songs.File("SONG.MLD")), c.SongWritten);
        if (c.SongWritten) {
            EXPECT_EQ(songs.Read("SONG.MLD"), written);
        }
        EXPECT_EQ(std::filesystem::exists(songs.File("CHAT.DAT")), c.ChatWritten);
        if (c.ChatWritten) {
            EXPECT_EQ(songs.Read("CHAT.DAT"), written);
        }
    }
}

TEST_F(EditorEntry, ANewSongLeftWithEscAndYesIsItsOneLine) {
    Answer("new");
    Esc();
    Typed("yy");
    EXPECT_TRUE(RunEditSong());
    EXPECT_EQ(directory.Read("NEW.MLD"), NewSong + "\r\n");
    EXPECT_EQ(directory.Read("CHAT.DAT"), NewSong + "\r\n");
}

TEST_F(EditorEntry, OnlyYAndNAnswerAQuestion) {
    Answer("song");
    Esc();
    Typed("x1 ;");
    Enter();
    Esc();
    Extended(Scan::F1);
    Extended(Scan::Down);
    Extended(Scan::X);
    Mouse();
    EXPECT_FALSE(RunEditSong());
    ExpectMessage({{"Save \"SONG.MLD\"? ", 3}});
    EXPECT_EQ(host.PendingInput(), 0u);
    EXPECT_EQ(host.CursorColumn(), 18);
    EXPECT_EQ(host.CursorRow(), 3);
    EXPECT_EQ(LineAt(1), NewSong);
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

TEST_F(EditorEntry, LeavingWithoutAQuestion) {
    // Alt-X and Ctrl-Q leave at once; Esc on a song whose every line was deleted asks nothing.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        Restart(directory.Path);
        Answer("song");
        Typed("x");
        if (way == 0) Extended(Scan::X);
        if (way == 1) Control('Q');
        if (way == 2) {
            Control('Y');
            Esc();
        }
        EXPECT_TRUE(RunEditSong());
        ExpectTitle("SONG.MLD");
        EXPECT_EQ(Files(), std::vector<std::string>{});
    }
}

TEST_F(EditorEntry, AnEmptySongFileIsLeftWithoutAQuestion) {
    directory.Write("SONG.MLD", "");
    Answer("song");
    Esc();
    EXPECT_TRUE(RunEditSong());
    ExpectTitle("SONG.MLD");
    EXPECT_EQ(directory.Read("SONG.MLD"), "");
}

TEST_F(EditorEntry, ASongThatCannotBeWrittenIsReportedAndTheEditorGoesOnWhereItWas) {
    WriteSong(Numbered(30));
    ReadOnly("SONG.MLD");
    // Line 25 in the second page, column 2, typeover; then Esc, Y and the mouse.
    const auto upToTheFailure = [this] {
        Answer("song");
        GoTo(25, 2);
        Extended(Scan::Ins);
        Esc();
        Typed("y");
        Mouse();  // the message stays: only a key goes on
    };
    upToTheFailure();
    EXPECT_FALSE(RunEditSong());
    ExpectMessage({{"\"SONG.MLD\" not saved: read-only; kept as \"SONG.SAV\".", 12}});
    ExpectCells(32, 4, "Press a key to go on.", 12);  // beside the status, which stays

    Restart(directory.Path);
    upToTheFailure();
    Typed(" ");  // the key that goes on is not typed
    EXPECT_FALSE(RunEditSong());
    ExpectTitle("SONG.MLD");
    ExpectBlank(32, 57, 4);
    EXPECT_EQ(Editor.TopLine, 21);
    ExpectCursorOn(25, 2);
    EXPECT_FALSE(Editor.InsertMode);
    ExpectCells(63, 2, " Typeover Mode ", 11);
    ExpectWindowShowsBuffer();
    EXPECT_EQ(LineAt(25), "L25");

    // Typing overwrites at the cursor, and Esc asks again.
    Restart(directory.Path);
    upToTheFailure();
    Typed(" 7");
    Esc();
    EXPECT_FALSE(RunEditSong());
    EXPECT_EQ(LineAt(25), "L75");
    ExpectMessage({{"Save \"SONG.MLD\"? ", 3}});
    EXPECT_EQ(directory.Read("SONG.MLD"), Lines(Numbered(30)));
}

// The note of the backup that the song's save made stays hidden behind no question: after the
// last answer it is shown again and waits for a key.
TEST_F(EditorEntry, TheBackupOfTheSongIsSaidAfterTheLastAnswer) {
    const std::string original = Lines({std::string(41, 'w')});
    // A cut song saved on leaving, with the answers and then the keys.
    const auto leave = [&](std::string_view answers, std::string_view keys) {
        for (const auto& name : Files()) std::filesystem::remove(directory.File(name));
        directory.Write("SONG.MLD", original);
        Restart(directory.Path);
        Answer("song");
        Esc();
        Typed(answers);
        Typed(keys);
        return RunEditSong();
    };
    for (const char* answers : {"yn", "yy"}) {
        SCOPED_TRACE(answers);
        EXPECT_FALSE(leave(answers, "")) << "it waits for a key";
        ExpectMessage({{"Saved; the whole old version kept as \"SONG.BAK\".", 11}});
        ExpectCells(32, 4, "Press a key to go on.", 12);
        EXPECT_EQ(directory.Read("SONG.BAK"), original);
        EXPECT_TRUE(leave(answers, " "));
    }
}

// Each editing session keeps the text of its failed saves in a copy of its own.
TEST_F(EditorEntry, EverySessionKeepsTheTextOfItsFailedSavesInACopyOfItsOwn) {
    WriteSong({"TONE 440 10"});
    ReadOnly("SONG.MLD");
    for (const char* typed : {"x", "y"}) {
        Restart(directory.Path);
        Answer("song");
        Typed(typed);
        Extended(Scan::S);
        Extended(Scan::X);
        EXPECT_TRUE(RunEditSong());
    }
    EXPECT_EQ(directory.Read("SONG.SAV"), Lines({"TONE 440 10x"}));
    EXPECT_EQ(directory.Read("SONG.SV1"), Lines({"TONE 440 10y"}));
    ExpectMessage({{"\"SONG.MLD\" not saved: read-only; kept as \"SONG.SV1\".", 12}});
}

TEST_F(EditorEntry, AChatDatThatCannotBeReplacedIsReportedAndKeptWhole) {
    directory.Write("CHAT.DAT", "TONE 100 1\r\n");
    ReadOnly("CHAT.DAT");
    Answer("song");
    Esc();
    Typed("yy");
    EXPECT_FALSE(RunEditSong());
    ExpectMessage({{"\"CHAT.DAT\" not saved: read-only.", 12}});
    EXPECT_EQ(directory.Read("SONG.MLD"), NewSong + "\r\n");
    EXPECT_EQ(directory.Read("CHAT.DAT"), "TONE 100 1\r\n");

    // A key, and the service is over.
    Restart(directory.Path);
    host.TypeAt(at += 10, "e");
    Answer("song");
    Esc();
    Typed("yyxq");
    EXPECT_EQ(host.Run([] { MainMenu(); }), 0);
    EXPECT_EQ(directory.Read("CHAT.DAT"), "TONE 100 1\r\n");
    EXPECT_EQ(Files(), (std::vector<std::string>{"CHAT.DAT", "SONG.MLD"}));
}

// A CHAT.DAT with another name (the board's) is written in place: its backup is said, and the
// message waits for a key before the service ends.
TEST_F(EditorEntry, AChatDatWrittenInPlaceSaysWhereItsOldVersionIs) {
    directory.Write("CHAT.DAT", "TONE 100 1\r\n");
    std::filesystem::create_hard_link(directory.File("CHAT.DAT"), directory.File("BOARD.DAT"));
    Answer("song");
    Esc();
    Typed("yy");
    EXPECT_FALSE(RunEditSong());
    ExpectMessage({{"Saved in place; the old version kept as \"CHAT.BAK\".", 11}});
    EXPECT_EQ(directory.Read("CHAT.BAK"), "TONE 100 1\r\n");
    EXPECT_EQ(directory.Read("BOARD.DAT"), NewSong + "\r\n");
}

TEST(FileExists, FindsFilesAndDirectoriesOfEveryKind) {
    TempDirectory directory;
    directory.Write("SONG.MLD", "");
    std::filesystem::create_directory(directory.File("SUB"));
    ScriptedHost host;
    host.Config.StartDirectory = directory.Path.string();
    host.Run([] {
        SearchRec found;
        EXPECT_TRUE(FileExists("song.mld", found));
        EXPECT_TRUE(FileExists("SUB", found));
        EXPECT_TRUE(FileExists("*.MLD", found));
        EXPECT_FALSE(FileExists("SONG.TXT", found));
        EXPECT_FALSE(FileExists("NODIR\\SONG.MLD", found));
    });
}

}  // namespace
