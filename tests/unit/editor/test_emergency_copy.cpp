// The copy of an unsaved song made when the program must end at once: where it goes, what it
// holds, and that it never replaces a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/emergency_copy.h"
#include "platform/hardware/exit.h"
#include "tests/unit/editor/editor_fixture.h"

namespace {

class EmergencyCopy : public EditorFixture {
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
    // TUNE edited in start with keys (" x" typed), then end run while the editor waits for a key, as
    // a hang-up or a crash would come; what end said.
    std::string EndWhileEditing(const std::function<std::string()>& end, const std::function<void()>& keys = {},
                                const std::filesystem::path& start = {}) {
        Restart(start.empty() ? directory.Path : start);
        Answer("tune");
        if (keys) keys();
        else Typed(" x");
        std::string note;
        host.Run([&note, &end] {
            StartModules();
            try {
                EditSong();
            } catch (const ScriptExhausted&) {
                note = end();
            }
        });
        return note;
    }
    // A crash while editing, as the crash handler runs the procedure; what it said.
    std::string Crash(const std::function<void()>& keys = {}, const std::filesystem::path& start = {}) {
        return EndWhileEditing(
            [] {
                const char* said = RunCrashProcedure();
                return std::string(said ? said : "nothing said");
            },
            keys, start);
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
        Extended(Scan::S);
    }));
    EXPECT_EQ(Copy(), "");
    EXPECT_TRUE(EditWith("tune", [&] {
        Typed("y");
        Extended(Scan::X);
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
        Extended(Scan::S);
    }));
    // The failed save kept the text as TUNE.SAV; a hang-up makes a copy of its own.
    EXPECT_EQ(Copy(), directory.File("TUNE.SV1").string());
    EXPECT_EQ(directory.Read("TUNE.SV1"), Lines({"TONE 300 3x"}));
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
    const std::string note = EndWhileEditing(RunEndingProcedure);
    unsetenv("TMPDIR");
    EXPECT_EQ(note, "the unsaved changes are lost: no copy of the song could be written");
}

TEST_F(EmergencyCopy, ACrashKeepsTheSongBesideItOrInAStateDirectoryMadeThen) {
    WriteSong({"TONE 300 3"}, "TUNE.MLD");
    const std::string written = "crashed; the unsaved song was written to ";
    EXPECT_EQ(Crash(), written + directory.File("TUNE.SAV").string());
    EXPECT_EQ(directory.Read("TUNE.SAV"), Lines({"TONE 300 3 x"}));
    for (int n = 1; n <= 8; ++n) directory.Write("TUNE.SV" + std::to_string(n), "taken");
    EXPECT_EQ(Crash(), written + directory.File("TUNE.SV9").string());
    // The state directory is not made before a crash needs it.
    const auto kept = state.Path / "deep" / "melodium";
    setenv("XDG_STATE_HOME", (state.Path / "deep").c_str(), 1);
    EXPECT_EQ(Crash(), written + (kept / "TUNE.SAV").string());
    EXPECT_EQ(TempDirectory::ReadPath(kept / "TUNE.SAV"), Lines({"TONE 300 3 x"}));
    EXPECT_EQ(std::filesystem::status(kept).permissions(), std::filesystem::perms::owner_all);
    EXPECT_EQ(directory.Read("TUNE.SV8"), "taken");
    EXPECT_EQ(directory.Read("TUNE.SV9"), Lines({"TONE 300 3 x"}));
}

TEST_F(EmergencyCopy, ACrashRightAfterASaveWritesNothingAndSaysNothing) {
    WriteSong({"TONE 300 3"}, "TUNE.MLD");
    EXPECT_EQ(Crash([&] {
                  Typed(" x");
                  Extended(Scan::S);
              }),
              "nothing said");
    EXPECT_EQ(Files(), std::vector<std::string>{"TUNE.MLD"});
}

// Bytes of the copy's path that would act on the terminal: ESC, and CSI as one byte and in UTF-8.
TEST_F(EmergencyCopy, TheCrashNoteShowsControlsInThePathAsQuestionMarks) {
    const auto songs = directory.Path / "a\x1b[2J\x9b\xc2\x9bz";
    std::filesystem::create_directory(songs);
    directory.Write("a\x1b[2J\x9b\xc2\x9bz/TUNE.MLD", Lines({"TONE 300 3"}));
    EXPECT_EQ(Crash({}, songs), "crashed; the unsaved song was written to " + directory.Path.string() + "/a?[2J??z/TUNE.SAV");
    EXPECT_EQ(TempDirectory::ReadPath(songs / "TUNE.SAV"), Lines({"TONE 300 3 x"}));
}

TEST_F(EmergencyCopy, ANewSongIsKeptInTheCurrentDirectory) {
    EditAndWait("C:\\TUNES\\NEW", "1");
    EXPECT_EQ(Copy(), directory.File("NEW.SAV").string());
    EXPECT_EQ(directory.Read("NEW.SAV"), Lines({NewSong + "1"}));
    EXPECT_EQ(Files(), std::vector<std::string>{"NEW.SAV"});
}

// Every command that changes the text marks the song changed: the copy holds the change.
TEST_F(EmergencyCopy, EveryCommandThatChangesTheTextIsKept) {
    struct Case {
        const char* What;
        std::function<void()> Keys;
        std::vector<std::string> Kept;
    };
    const Case cases[] = {
        {"Ctrl-Y", [this] { Control('Y'); }, {"WAIT 5"}},
        {"Alt-J", [this] { Extended(Scan::J); }, {"TONE 300 3 WAIT 5"}},
        {"Del", [this] { Extended(Scan::Del); }, {"ONE 300 3", "WAIT 5"}},
        {"Backspace", [this] { GoTo(2, 1), BackspaceKey(); }, {"TONE 300 3 WAIT 5"}},
        {"Enter", [this] { Enter(); }, {"", "TONE 300 3", "WAIT 5"}},
        {"typing", [this] { Typed("x"); }, {"xTONE 300 3", "WAIT 5"}},
        {"typeover", [this] { Extended(Scan::Ins), Typed("x"); }, {"xONE 300 3", "WAIT 5"}},
    };
    for (const Case& c : cases) {
        WriteSong({"TONE 300 3", "WAIT 5"}, "TUNE.MLD");
        std::filesystem::remove(directory.File("TUNE.SAV"));
        // The cursor starts at the end of line 1; each command begins at its start.
        EXPECT_FALSE(EditWith("tune", [&] {
            Extended(Scan::Home);
            c.Keys();
        })) << c.What;
        EXPECT_EQ(Copy(), directory.File("TUNE.SAV").string()) << c.What;
        EXPECT_EQ(directory.Read("TUNE.SAV"), Lines(c.Kept)) << c.What;
    }
}

}  // namespace
