// The "E" service on the scripted host with real files: the name asked, settled or picked, the
// editor run on it, the questions on leaving, saves that fail, and the copy kept at a hang-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/emergency_copy.h"
#include "editor/song_editor.h"
#include "platform/hardware/exit.h"
#include "melodium/main_menu.h"
#include "tests/unit/editor/editor_fixture.h"
#include "tests/unit/screen_expect.h"
#include "toolkit/input_field.h"

namespace {

const std::string NewSong = ";A new song by you";
const std::string Prompt = "Edit which file (Hit enter for directory) :";

class EditorEntry : public EditorFixture {
protected:
    // EditSong on a started machine; true when it returned (false: it waits for a key not sent).
    bool RunEditSong() {
        try {
            host.Run([] {
                StartModules();
                EditSong();
            });
            return true;
        } catch (const ScriptExhausted&) {
            return false;
        }
    }
    // The menu, "E", the answer and Enter.
    void Answer(std::string_view answer) {
        Typed(answer);
        Enter();
    }
    void Mouse() {
        host.MoveAt(at += 10, 6, 0);
        host.MoveAt(at += 10, 0, 4);
        host.ButtonAt(at += 300, 0, true);
        host.ButtonAt(at += 10, 0, false);
        host.ButtonAt(at += 300, 1, true);
        host.ButtonAt(at += 10, 1, false);
        at += 300;
    }
    void ReadOnly(std::string_view name) {
        std::filesystem::permissions(directory.File(name), std::filesystem::perms::owner_read);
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
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.Answer);
        TempDirectory songs;
        Restart(songs.Path);
        for (const std::string& name : c.Existing) songs.Write(name, "TONE 440 10\r\n");
        Answer(c.Answer);
        Extended(AltScan::X);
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

TEST_F(EditorEntry, AnEmptyAnswerOpensThePicker) {
    directory.Write("ALARM.MLD", "TONE 440 10\r\n");
    directory.Write("B.MLD", "WAIT 5\r\n");
    // Esc keeps the value empty, as Enter on nothing and the right button do.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        Restart(directory.Path);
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
    Extended(AltScan::X);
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
        if (way == 0) Extended(AltScan::X);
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
    ExpectMessage({{"\"SONG.MLD\" not saved: read-only.", 12}});

    Restart(directory.Path);
    upToTheFailure();
    Typed(" ");  // the key that goes on is not typed
    EXPECT_FALSE(RunEditSong());
    ExpectTitle("SONG.MLD");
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

class EmergencyCopy : public EditorEntry {
protected:
    // The copy as a hang-up would make it now: on the machine, between two calls to the host.
    std::string Copy() {
        std::string path;
        host.Run([&path] { path = SaveEmergencyCopy(); });
        return path;
    }
    // EditSong on the answer and the keys; true when it returned, false when it waits for more.
    bool EditWith(std::string_view answer, const std::function<void()>& keys) {
        Restart(directory.Path);
        Answer(answer);
        keys();
        return RunEditSong();
    }
    void EditAndWait(std::string_view answer, std::string_view typed) {
        EXPECT_FALSE(EditWith(answer, [&] { Typed(typed); }));
    }
};

TEST_F(EmergencyCopy, UnsavedChangesGoBesideTheSongUnderTheNextFreeName) {
    WriteSong({"TONE 300 3"}, "TUNE.MLD");
    EditAndWait("tune", " x");
    const std::string edited = Lines({"TONE 300 3 x"});
    EXPECT_EQ(Copy(), directory.File("TUNE.SAV").string());
    EXPECT_EQ(directory.Read("TUNE.SAV"), edited);
    EXPECT_EQ(Copy(), directory.File("TUNE.SV1").string());
    for (int n = 2; n <= 9; ++n) directory.Write("TUNE.SV" + std::to_string(n), "taken");
    // No free name beside the song: the user's state directory, private.
    const auto kept = state.Path / "melodium";
    EXPECT_EQ(Copy(), (kept / "TUNE.SAV").string());
    EXPECT_EQ(Copy(), (kept / "TUNE.SV1").string());
    EXPECT_EQ(TempDirectory::ReadPath(kept / "TUNE.SV1"), edited);
    EXPECT_EQ(std::filesystem::status(kept).permissions(), std::filesystem::perms::owner_all);
    EXPECT_EQ(directory.Read("TUNE.MLD"), Lines({"TONE 300 3"}));
    EXPECT_EQ(directory.Read("TUNE.SV1"), edited);
    EXPECT_EQ(directory.Read("TUNE.SV9"), "taken");
}

TEST_F(EmergencyCopy, ASongNamedLikeTheCopyIsNeverReplaced) {
    WriteSong({"WAIT 1"}, "KEEP.SAV");
    directory.Write("keep.sv1", "a Linux file");
    EditAndWait("keep.sav", "1");
    EXPECT_EQ(Copy(), directory.File("KEEP.SV2").string());
    EXPECT_EQ(directory.Read("KEEP.SAV"), Lines({"WAIT 1"}));
    EXPECT_EQ(directory.Read("keep.sv1"), "a Linux file");
    EXPECT_EQ(directory.Read("KEEP.SV2"), Lines({"WAIT 11"}));
}

TEST_F(EmergencyCopy, NothingIsWrittenWithoutUnsavedChanges) {
    WriteSong({"TONE 300 3"}, "TUNE.MLD");
    // Only moved; saved with Alt-S; changed and left with Alt-X.
    EXPECT_FALSE(EditWith("tune", [&] { Extended(Scan::Down); }));
    EXPECT_EQ(Copy(), "");
    EXPECT_FALSE(EditWith("tune", [&] {
        Typed("x");
        Extended(AltScan::S);
    }));
    EXPECT_EQ(Copy(), "");
    EXPECT_TRUE(EditWith("tune", [&] {
        Typed("y");
        Extended(AltScan::X);
    }));
    EXPECT_EQ(Copy(), "");
    EXPECT_EQ(Files(), (std::vector<std::string>{"TUNE.MLD"}));
    EXPECT_EQ(directory.Read("TUNE.MLD"), Lines({"TONE 300 3x"}));
}

TEST_F(EmergencyCopy, ASaveThatFailedLeavesTheChangesUnsaved) {
    WriteSong({"TONE 300 3"}, "TUNE.MLD");
    ReadOnly("TUNE.MLD");
    EXPECT_FALSE(EditWith("tune", [&] {
        Typed("x");
        Extended(AltScan::S);
    }));
    EXPECT_EQ(Copy(), directory.File("TUNE.SAV").string());
    EXPECT_EQ(directory.Read("TUNE.SAV"), Lines({"TONE 300 3x"}));
}

TEST_F(EmergencyCopy, ACopyThatCouldNotBeWrittenIsNotPassedOverInSilence) {
    WriteSong({"TONE 300 3"}, "TUNE.MLD");
    directory.Write("TUNE.SAV", "taken");
    for (int n = 1; n <= 9; ++n) directory.Write("TUNE.SV" + std::to_string(n), "taken");
    // Nor any state directory: a file stands where each would be made.
    const std::string blocked = (state.Path / "file").string();
    state.Write("file", "");
    setenv("XDG_STATE_HOME", blocked.c_str(), 1);
    setenv("TMPDIR", blocked.c_str(), 1);
    Restart(directory.Path);
    Answer("tune");
    Typed(" x");
    // The end comes while the editor waits for a key, as a hang-up would.
    std::string note;
    host.Run([&note] {
        StartModules();
        try {
            EditSong();
        } catch (const ScriptExhausted&) {
            note = RunEndingProcedure();
        }
    });
    unsetenv("TMPDIR");
    EXPECT_EQ(note, "the unsaved changes are lost: no copy of the song could be written");
}

TEST_F(EmergencyCopy, ANewSongIsKeptInTheCurrentDirectory) {
    EditAndWait("C:\\TUNES\\NEW", "1");
    EXPECT_EQ(Copy(), directory.File("NEW.SAV").string());
    EXPECT_EQ(directory.Read("NEW.SAV"), Lines({NewSong + "1"}));
    EXPECT_EQ(Files(), std::vector<std::string>{"NEW.SAV"});
}

TEST(FileExists, FindsFilesAndDirectoriesOfEveryKind) {
    TempDirectory directory;
    directory.Write("SONG.MLD", "");
    std::filesystem::create_directory(directory.File("SUB"));
    ScriptedHost host;
    host.Config.StartDirectory = directory.Path.string();
    host.Run([] {
        EXPECT_TRUE(FileExists("song.mld"));
        EXPECT_TRUE(FileExists("SUB"));
        EXPECT_TRUE(FileExists("*.MLD"));
        EXPECT_FALSE(FileExists("SONG.TXT"));
        EXPECT_FALSE(FileExists("NODIR\\SONG.MLD"));
    });
}

}  // namespace
