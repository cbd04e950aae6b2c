/*
 * Records what is played on the scripted piano and checks the song file, the note about where it
 * went and row 24 of the screen. A test calls RequestRecording with the path, date and mode, then
 * runs KlavirMain, which writes the song on its way out; a hang-up or a crash is played by calling
 * its procedure once the script has run out. TakeRecordingNote is read after the run. The songs
 * and the recordings kept aside go to two temporary directories, so the tests share no files.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "klavir/klavir.h"
#include "klavir/recording.h"
#include "klavir/recording_file.h"
#include "platform/hardware/exit.h"
#include "platform/safe_files/safe_write.h"
#include "tests/unit/file_call_log.h"
#include "platform/testhost/scripted_host.h"
#include "tests/unit/screen_expect.h"
#include "tests/unit/temp_directory.h"

namespace {

const RecordingDate Date{2026, 12, 24, 19, 40};
const std::string Comment = ";klavir 2026-12-24 19:40";

// The text of a song file as the recorder writes it: CR LF after each line, the last one too.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Splits a song file back into its lines.
std::vector<std::string> SongLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        // Counts on a CR LF after every line, the last included; the step of 2 below passes over
        // that pair.
        const std::size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

class SongRecording : public ::testing::Test {
protected:
    // Recordings kept aside go under XDG_STATE_HOME; pointing it at a temporary directory keeps
    // them out of the user's own.
    void SetUp() override { setenv("XDG_STATE_HOME", state.Path.c_str(), 1); }
    void TearDown() override {
        InitRecording();
        unsetenv("XDG_STATE_HOME");
    }

    std::string Song() const { return directory.File("TUNE.MLD").string(); }
    int Record(ScriptedHost& host) {
        RequestRecording(Song(), Date, 0640);
        return host.Run(KlavirMain);
    }
    std::string Recorded() const { return directory.Read("TUNE.MLD"); }
    // A recording of Z, ended by end while the note sounds, as a hang-up or a crash would come;
    // what end said.
    std::string EndWhileTheNoteSounds(const std::function<std::string()>& end) {
        ScriptedHost host;
        host.TypeAt(100, "Z");
        std::string note;
        RequestRecording(Song(), Date, 0640);
        // The script holds no way out, so the host throws ScriptExhausted through KlavirMain
        // before it can write the song itself. Catching it inside Run lets end act while the
        // scripted machine is still running.
        host.Run([&note, &end] {
            try {
                KlavirMain();
            } catch (const ScriptExhausted&) {
                note = end();
            }
        });
        return note;
    }

    TempDirectory directory;
    TempDirectory state;
};

TEST_F(SongRecording, NotesAndPausesBecomeLines) {
    ScriptedHost host;
    host.TypeAt(100, "Z");           // the time before the first note is not recorded
    host.TypeAt(700, "X");           // 350 ms after Z ended
    host.KeyAt(800, 13, 28);         // Enter plays nothing and keeps the pause going
    host.TypeAt(1000, "C");          // 50 ms after X ended
    host.TypeAt(1260, "VBN");        // typed ahead: back to back after a pause of 10 ms
    host.TypeAt(3000, " ");
    EXPECT_EQ(Record(host), 0);
    // Lengths are in hundredths of a second: a note of 250 ms is 25. Z sounds from 100 to 350 ms
    // and X starts at 700, hence WAIT 35. V, B and N follow each other without a WAIT, as each
    // starts when the one before ends.
    EXPECT_EQ(Recorded(), Lines({Comment, "TONE 45 25", "WAIT 35", "TONE 71 25", "WAIT 5", "TONE 75 25", "WAIT 1",
                                 "TONE 80 25", "TONE 84 25", "TONE 90 25"}));
    struct stat info {};
    ASSERT_EQ(stat(Song().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(TakeRecordingNote(), "the song is in " + Song());
    EXPECT_LE(Comment.size(), 40u);
}

TEST_F(SongRecording, APauseGivesItsHundredthsSplitAt32000) {
    struct Case {
        int64_t PauseMs;
        std::vector<std::string> Waits;
    };
    // A pause is rounded to the nearest hundredth, halves upwards: 4 ms vanish, 5 to 14 ms give 1,
    // 15 ms give 2. One WAIT holds at most 32000, so 400000 ms, 40000 hundredths, become 32000 and
    // 8000.
    const Case cases[] = {{4, {}},           {5, {"WAIT 1"}},   {14, {"WAIT 1"}}, {15, {"WAIT 2"}},
                          {320000, {"WAIT 32000"}}, {320010, {"WAIT 32000", "WAIT 1"}},
                          {400000, {"WAIT 32000", "WAIT 8000"}}};
    for (const Case& c : cases) {
        ScriptedHost host;
        host.TypeAt(100, "Z");
        // Z ends at 350 ms, so the second note starts exactly PauseMs later. Its other pitch tells
        // the two TONE lines apart.
        host.TypeAt(350 + c.PauseMs, "z");
        host.TypeAt(400 + c.PauseMs, " ");
        EXPECT_EQ(Record(host), 0);
        std::vector<std::string> expected = {Comment, "TONE 45 25"};
        expected.insert(expected.end(), c.Waits.begin(), c.Waits.end());
        expected.push_back("TONE 536 25");
        EXPECT_EQ(SongLines(Recorded()), expected) << c.PauseMs;
        // The next case needs the name free again, or its song would go to TUNE-1.MLD.
        std::filesystem::remove(Song());
    }
}

TEST_F(SongRecording, TheRoundingIsCarriedSoTheSongKeepsTime) {
    ScriptedHost host;
    std::vector<int64_t> starts;
    // Each pause is 123 ms, 12.3 hundredths. Rounded on its own it would always be WAIT 12 and
    // lose 3 ms, which makes 300 ms over the 100 pauses; with the rest carried over, some pauses
    // become WAIT 13.
    for (int note = 0; note <= 100; ++note) starts.push_back(100 + note * (250 + 123));
    for (const int64_t at : starts) host.TypeAt(at, "a");
    host.TypeAt(starts.back() + 1000, " ");
    EXPECT_EQ(Record(host), 0);
    // Each note of the song starts within 5 ms of where it was played.
    int64_t songMs = 0;
    std::size_t note = 0;
    for (const std::string& line : SongLines(Recorded())) {
        if (line.rfind("TONE", 0) == 0) {
            ASSERT_LT(note, starts.size());
            EXPECT_LE(std::abs(songMs - (starts[note] - starts[0])), 5) << "note " << note;
            ++note;
            songMs += 250;
        } else if (line.rfind("WAIT ", 0) == 0) {
            songMs += 10 * std::stoi(line.substr(5));
        }
    }
    EXPECT_EQ(note, starts.size());
    // Exact, without the 5 ms of tolerance: the last note starts 100 * 373 = 37300 ms after the
    // first, a whole number of hundredths, so no rest is left over.
    EXPECT_EQ(songMs, starts.back() - starts[0] + 250);
}

TEST_F(SongRecording, EveryWayOutWritesTheSong) {
    const std::string song = Lines({Comment, "TONE 45 25"});
    {
        SCOPED_TRACE("Ctrl-C");
        ScriptedHost host;
        host.TypeAt(100, "Z");
        host.KeyAt(200, 3, 46);
        EXPECT_EQ(Record(host), 255);
        EXPECT_EQ(host.RowText(20), "Last Note Hit: Z  Hz value: 45^C");
        EXPECT_EQ(Recorded(), song);
        EXPECT_EQ(TakeRecordingNote(), "the song is in " + Song());
        std::filesystem::remove(Song());
    }
    {
        SCOPED_TRACE("a hang-up while the note sounds");
        EXPECT_EQ(EndWhileTheNoteSounds(RunEndingProcedure), "the song is in " + Song());
        EXPECT_EQ(Recorded(), song);
        // The ending procedure has already handed out the note as its result, so there is none
        // left to take.
        EXPECT_EQ(TakeRecordingNote(), "");
    }
}

TEST_F(SongRecording, ACrashKeepsTheRecordingInTheStateDirectory) {
    const auto crash = [this] {
        return EndWhileTheNoteSounds([] {
            // Null means there was nothing to keep, and a std::string must not be built from it.
            const char* said = RunCrashProcedure();  // as the crash handler calls it
            return std::string(said ? said : "nothing said");
        });
    };
    const auto kept = state.Path / "melodium";
    EXPECT_EQ(crash(), "crashed; the recording was kept in " + (kept / "TUNE.MLD").string());
    // A second crash must not overwrite what the first one kept, so its recording gets the next
    // free number.
    EXPECT_EQ(crash(), "crashed; the recording was kept in " + (kept / "TUNE-1.MLD").string());
    EXPECT_EQ(TempDirectory::ReadPath(kept / "TUNE-1.MLD"), Lines({Comment, "TONE 45 25"}));
    struct stat info {};
    ASSERT_EQ(stat((kept / "TUNE.MLD").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // A crash leaves the song's own name untouched; the recording is only in the state directory.
    EXPECT_FALSE(std::filesystem::exists(Song()));
    // Once the song is written a crash has nothing to keep.
    ScriptedHost host;
    host.TypeAt(100, "Z ");
    EXPECT_EQ(Record(host), 0);
    EXPECT_EQ(RunCrashProcedure(), nullptr);
}

// A kill while the song is written leaves it in the recording's temporary: no sweep of stale
// temporaries takes it (an editor's save, mld's export to that name), and the next recording in
// the directory names it.
TEST_F(SongRecording, ASongThatAKillCutShortIsNamedByTheNextRecording) {
    const std::string song = Lines({Comment, "TONE 45 25"});
    // The kill has to strike a process of its own, as SIGKILL would end the test run too.
    const pid_t child = fork();
    if (child == 0) {
        FileCallLog log;
        // At the first fsync the song's bytes are written but do not yet stand under their final
        // name, so the kill leaves only the temporary. The star stands for the rest of its name,
        // which the test does not know.
        log.At("fsync", 1, "TUNE.MLD.~*", 0, [] { raise(SIGKILL); });
        WriteSongFile(Song(), song, 0640);
        // Reached only if the kill did not come; WIFSIGNALED below then fails. _exit skips the
        // destructors, which in the child would delete the parent's temporary directories.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The sweep that an editor's save would make must pass over the recording's temporary, which
    // is still found afterwards.
    RemoveStaleTemporaries(Song());
    const std::vector<std::string> left = UnfinishedRecordings(Song());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(TempDirectory::ReadPath(left[0]), song);
    EXPECT_EQ(FileCallLog::NameOf(left[0].c_str()).rfind("TUNE.MLD.~", 0), 0u);
    ScriptedHost host;
    host.TypeAt(100, "Z ");
    // Another name in the same directory: the search for unfinished recordings covers the
    // directory, not just the song's own name.
    RequestRecording(directory.File("NEXT.MLD").string(), Date, 0640);
    EXPECT_EQ(host.Run(KlavirMain), 0);
    EXPECT_EQ(TakeRecordingNote(), "the song is in " + directory.File("NEXT.MLD").string() +
                                       "; a recording cut short before left its song in " + left[0]);
}

TEST_F(SongRecording, ANameTakenMeanwhileIsLeftAlone) {
    ScriptedHost host;
    host.TypeAt(100, "Z");
    host.TypeAt(1000, " ");
    RequestRecording(Song(), Date, 0640);
    // Both files appear after the request and before the song is written. The recorder tries
    // TUNE.MLD, then TUNE-1.MLD, and settles on TUNE-2.MLD without touching either.
    directory.Write("TUNE.MLD", "theirs");
    directory.Write("TUNE-1.MLD", "theirs too");
    EXPECT_EQ(host.Run(KlavirMain), 0);
    EXPECT_EQ(directory.Read("TUNE.MLD"), "theirs");
    EXPECT_EQ(directory.Read("TUNE-1.MLD"), "theirs too");
    EXPECT_EQ(directory.Read("TUNE-2.MLD"), Lines({Comment, "TONE 45 25"}));
    EXPECT_EQ(TakeRecordingNote(), Song() + " appeared meanwhile; the song is in " + directory.File("TUNE-2.MLD").string());
}

TEST_F(SongRecording, AFailedWriteEndsWith1AndKeepsTheSongAside) {
    for (const bool breakOut : {false, true}) {
        SCOPED_TRACE(breakOut ? "Ctrl-C" : "the space bar");
        TempDirectory gone;
        // SUB is never created, so opening the song fails with "No such file or directory".
        const std::string song = (gone.Path / "SUB" / "TUNE.MLD").string();
        ScriptedHost host;
        host.TypeAt(100, "Z");
        if (breakOut) host.KeyAt(1000, 3, 46);
        else host.TypeAt(1000, " ");
        RequestRecording(song, Date, 0640);
        // The failed write decides the exit code: 1 even after Ctrl-C, which otherwise gives 255.
        EXPECT_EQ(host.Run(KlavirMain), 1);
        const std::string kept = (state.Path / "melodium" / "TUNE.MLD").string();
        EXPECT_EQ(TakeRecordingNote(), song + ": the song could not be written: No such file or directory; it was kept in " + kept);
        EXPECT_EQ(TempDirectory::ReadPath(kept), Lines({Comment, "TONE 45 25"}));
        if (breakOut) {
            EXPECT_EQ(host.RowText(20), "Last Note Hit: Z  Hz value: 45^C");
        }
        // The second round expects the same name in the state directory, not TUNE-1.MLD.
        std::filesystem::remove(kept);
    }
}

TEST_F(SongRecording, Row24SaysItIsRecordingAndLeavesTheRestAlone) {
    ScriptedHost host;
    host.TypeAt(100, "Z)");
    host.TypeAt(1000, " ");
    Record(host);
    ExpectRow(host, 24, {{"Recording " + Song() + ": 2 notes", 7}});
    ExpectRow(host, 20, {{"Last Note Hit: )  Hz value: 4050", 7}});
    ExpectRow(host, 25, {});
    // The same row as without a recording: writing row 24 must put the cursor back where it was.
    EXPECT_EQ(host.CursorRow(), 22);
}

TEST_F(SongRecording, Row24SaysWhenTheEditorWouldCutTheSong) {
    // The comment and a TONE line for each note: 750 lines load whole, 751 do not.
    for (const int notes : {749, 750}) {
        ScriptedHost host;
        // All the keys come at once, so the notes follow each other without pauses and no WAIT
        // line adds to the count: 749 notes and the comment make 750 lines.
        host.TypeAt(100, std::string(static_cast<std::size_t>(notes), 'a'));
        host.TypeAt(100 + notes * 250 + 100, " ");
        Record(host);
        const std::string expected = ": " + std::to_string(notes) + " notes" +
                                     (notes == 750 ? ", 751 lines (the editor loads 750)" : "");
        const std::string row = host.RowText(24);
        EXPECT_EQ(row.rfind("Recording ", 0), 0u) << row;
        // Only the end of the name is compared, since the path of the temporary directory varies
        // and a long one is cut at its front.
        EXPECT_TRUE(row.ends_with("TUNE.MLD" + expected)) << row;
        std::filesystem::remove(Song());
    }
}

TEST_F(SongRecording, ALongOrStrangeNameFitsTheLine) {
    ScriptedHost host;
    host.TypeAt(100, " ");
    const std::string song = (directory.Path / (std::string(150, 'n') + "\x1b\xc3\xa9.MLD")).string();
    RequestRecording(song, Date, 0640);
    EXPECT_EQ(host.Run(KlavirMain), 0);
    const std::string row = host.RowText(24);
    // The name keeps its last 57 bytes behind the dots: 50 letters, three question marks and the
    // extension. Each byte outside printable ASCII becomes one question mark, so the accented
    // letter, two bytes in UTF-8, gives two. The row is 10 + 3 + 57 + 9 = 79 long.
    EXPECT_EQ(row, "Recording ..." + std::string(50, 'n') + "???.MLD: 0 notes");
    EXPECT_EQ(row.size(), 79u);
    // Only the row is shortened; the file has its full name. A recording without notes still
    // writes its comment line.
    EXPECT_EQ(TempDirectory::ReadPath(song), Lines({Comment}));
}

TEST(SongFile, ANameWithoutExtensionGetsMld) {
    // Any extension given is kept. A dot in a directory's name or at the start of the file's name
    // does not count as one, and a path that ends in a slash has no name to extend.
    const std::pair<const char*, const char*> cases[] = {
        {"tune", "tune.MLD"},           {"tune.txt", "tune.txt"}, {"songs.d/tune", "songs.d/tune.MLD"},
        {"/tmp/a.b/tune.mld", "/tmp/a.b/tune.mld"}, {".hidden", ".hidden.MLD"}, {"dir/.x", "dir/.x.MLD"},
        {"dir/", "dir/"}};
    for (const auto& [given, path] : cases) EXPECT_EQ(SongFilePath(given), path) << given;
}

TEST(SongFile, WhatStandsInTheWayIsRefusedBeforeThePiano) {
    TempDirectory directory;
    directory.Write("TUNE.MLD", "theirs");
    std::filesystem::create_directory(directory.File("DIR.MLD"));
    // The link points to nothing, so a check that followed it would find the name free; the link
    // itself must count as an existing file.
    std::filesystem::create_symlink(directory.File("nowhere"), directory.File("LINK.MLD"));
    for (const char* name : {"TUNE.MLD", "DIR.MLD", "LINK.MLD"}) {
        const std::string path = directory.File(name).string();
        EXPECT_EQ(SongFileRefusal(path), path + ": the file exists, and a recording never replaces one");
    }
    const std::string missing = directory.File("NONE/TUNE.MLD").string();
    EXPECT_EQ(SongFileRefusal(missing), missing + ": no song can be written there: No such file or directory");
    // An empty answer means that the song can be recorded there.
    EXPECT_EQ(SongFileRefusal(directory.File("NEW.MLD").string()), "");
    EXPECT_EQ(directory.Read("TUNE.MLD"), "theirs");
    // The check leaves nothing behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.Path), {}), 3);
}

}  // namespace
