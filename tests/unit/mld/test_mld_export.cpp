#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mld/commands/song_export.h"
#include "mld/formats/note_lengths.h"
#include "song_format/note_table.h"
#include "tests/unit/mld/midi_bytes.h"
#include "tests/unit/mld/mld_run.h"
#include "tests/unit/mld/tune_cases.h"
#include "tests/unit/temp_directory.h"

namespace {

std::string TempoMelody() {
    return MidiHeader(1, 2, 480) + MidiTrack(Bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  //
                                                   0x8F, 0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0})) +
           MidiTrack(Bytes({0x00, 0xFF, 0x03, 0x04, 'T', 'u', 'n', 'e', 0x00, 0x90, 60, 90, 0x83, 0x60, 60, 0,  //
                            0x81, 0x70, 64, 90, 0x83, 0x60, 64, 0, 0x00, 67, 90, 0x87, 0x40, 67, 0,          //
                            0x00, 72, 90, 0x3C, 72, 0}));
}

// Songs imported from each format come back from an export to it, and from an export to every
// other format that can write their lengths, note for note within 5 ms.
TEST(MldExport, SongsImportedFromEachFormatComeBack) {
    struct Case {
        const char* Format;
        std::string Tune;
    };
    const Case cases[] = {
        {"rtttl", "Beep Beep:d=8,o=5,b=63:a,a#,a,p,a,4c6.,16p,32g#4"},
        {"rtttl", "fast:d=16,o=6,b=200:c,d,e,f,g,2a,p,1b5"},
        {"play", "T150L8O4MNCDEP4MSC.D16MLE2"},
        {"play", "T200 O2 L16 C C# D ML E F MN G>C<<B"},
        {"ansi", "\x1b[1m\x1b[MFT120O3L8MLCD\x0e text \x1b[MBEFG4P8.\x0e"},
        {"midi", TempoMelody()},
    };
    for (const Case& c : cases) {
        TempDirectory directory;
        const MldRun imported = RunMldCommand({"import", "--from", c.Format, "-"}, c.Tune);
        ASSERT_EQ(imported.Code, 0) << imported.Err;
        directory.Write("SONG.MLD", imported.Out);
        const std::vector<PlayedNote> song = NotesOf(directory.File("SONG.MLD").string());
        for (const char* format : {"rtttl", "play", "ansi", "midi"}) {
            const std::string what = std::string(c.Format) + " to " + format;
            const std::string out = directory.File(std::string("out.") + format).string();
            const MldRun exported = RunMldCommand({"export", "--to", format, directory.File("SONG.MLD").string(), out});
            EXPECT_EQ(exported.Code, 0) << what << exported.Err;
            // A text format has one tempo and PLAY's articulation has no place in ring-tone text.
            const std::string from = c.Format, to = format;
            const bool expressible = to == from || to == "midi" || (from != "midi" && to != "rtttl");
            if (!expressible) continue;
            EXPECT_EQ(exported.Err, "") << what;
            const MldRun back = RunMldCommand({"import", "--from", format, out});
            EXPECT_EQ(back.Code, 0) << what << back.Err;
            directory.Write("BACK.MLD", back.Out);
            ExpectSameNotes(song, NotesOf(directory.File("BACK.MLD").string()), what);
        }
    }
}

// A note longer than a TONE line holds goes on in the lines after it: one note. Notes of one pitch
// that are not such a continuation stay apart.
TEST(MldExport, TheLinesOfALongNoteAreOneNote) {
    struct Case {
        std::string Song;
        std::vector<PlayedNote> Notes;
    };
    const Case cases[] = {
        {"TONE 440 320\r\nTONE 440 180\r\n", {{0, 500, 440}}},
        {"TONE 440 320\r\nTONE 440 320\r\nTONE 440 180\r\nTONE 494 10\r\n", {{0, 820, 440}, {820, 830, 494}}},
        {"TONE 440 32\r\nTONE 440 32\r\n", {{0, 32, 440}, {32, 64, 440}}},
        {"TONE 440 319\r\nTONE 440 180\r\n", {{0, 319, 440}, {319, 499, 440}}},
        {"TONE 440 320\r\nWAIT 1\r\nTONE 440 180\r\n", {{0, 320, 440}, {321, 501, 440}}},
        {"TONE 440 320\r\nTONE 494 180\r\n", {{0, 320, 440}, {320, 500, 494}}},
    };
    TempDirectory directory;
    for (const Case& c : cases) {
        directory.Write("SONG.MLD", c.Song);
        ExpectSameNotes(c.Notes, NotesOf(directory.File("SONG.MLD").string()), c.Song);
    }
}

// Three separate E's come back as three, each heard: the hundredth an import gives each repeat
// goes back into its note, so the ring tone is written as it was, without a warning.
TEST(MldExport, RepeatedNotesComeBackRepeated) {
    TempDirectory directory;
    const std::string tune = "E:d=4,o=5,b=100:e,e,e\n";
    const MldRun imported = RunMldCommand({"import", "-"}, tune);
    EXPECT_EQ(imported.Out, CrLfLines({";E", "TONE 659 59", "WAIT 1", "TONE 659 59", "WAIT 1", "TONE 659 60"}));
    directory.Write("E.MLD", imported.Out);
    const MldRun exported = RunMldCommand({"export", "--to", "rtttl", directory.File("E.MLD").string()});
    EXPECT_EQ(exported.Err, "");
    EXPECT_EQ(exported.Out, "E:d=4,o=5,b=100:e,e,e\n");
    EXPECT_EQ(RunMldCommand({"import", "-"}, exported.Out).Out, imported.Out);
    const std::vector<PlayedNote> notes = NotesOf(directory.File("E.MLD").string());
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_LT(notes[0].End, notes[1].Start);
    EXPECT_LT(notes[1].End, notes[2].Start);
}

// A song too long to be fitted at every tempo gets the tempo and default length of its short part
// and comes back note for note.
TEST(MldExport, ALongSongIsWrittenAsItsShortPartIs) {
    TempDirectory directory;
    const auto song = [&directory](int repeats) {
        std::string text = ";Long\r\n";
        for (int i = 0; i < repeats; ++i) text += "TONE 440 25\r\nTONE 494 25\r\nWAIT 50\r\nTONE 523 75\r\nWAIT 25\r\n";
        directory.Write("SONG.MLD", text);
        return directory.File("SONG.MLD").string();
    };
    const std::pair<const char*, std::string> cases[] = {{"rtttl", "Long:d=8,o=4,b=120:"}, {"play", "T120L8ML"}};
    for (const auto& [format, head] : cases) {
        EXPECT_TRUE(RunMldCommand({"export", "--to", format, song(4)}).Out.starts_with(head)) << format;
        const std::string longSong = song(4000);
        const MldRun whole = RunMldCommand({"export", "--to", format, longSong});
        EXPECT_EQ(whole.Err, "") << format;
        EXPECT_TRUE(whole.Out.starts_with(head)) << format << ": " << whole.Out.substr(0, 40);
        directory.Write("BACK.MLD", RunMldCommand({"import", "--from", format, "-"}, whole.Out).Out);
        ExpectSameNotes(NotesOf(longSong), NotesOf(directory.File("BACK.MLD").string()), format);
    }
}

TEST(MldExport, TheLargestErrorAsItIs) {
    const TuneEvent at{440, 10, "", 7};
    const std::pair<double, std::string> cases[] = {
        {0.5, ""}, {0.513, "5.13 ms"}, {1.25, "12.5 ms"}, {0.6, "6 ms"}, {3.2, "32 ms"}};
    for (const auto& [hundredths, shown] : cases) {
        FittedTune fitted;
        fitted.LargestErrorHundredths = hundredths;
        fitted.LargestErrorAt = &at;
        EXPECT_EQ(LargestErrorWarning(fitted),
                  shown.empty() ? "" : "7: warning: the lengths cannot all be written within 5 ms; the largest error is " + shown)
            << hundredths;
    }
}

TEST(MldExport, TheFormatsAsWritten) {
    TempDirectory directory;
    directory.Write("SONG.MLD", ";Beep beep, 2nd!\r\nTONE 440 25\r\nTONE 494 25\r\nWAIT 50\r\nTONE 880 50\r\n");
    const std::string song = directory.File("SONG.MLD").string();
    EXPECT_EQ(RunMldCommand({"export", "--to", "rtttl", song}).Out, "Beepbeep2n:d=4,o=4,b=120:8a,8b,p,a5\n");
    EXPECT_EQ(RunMldCommand({"export", "--to", "play", song}).Out, "T120L4MLO3A8B8P4O4A\n");
    // Introduced by ESC [ | (played in every setting of the board terminals) and ended by SO then SI.
    EXPECT_EQ(RunMldCommand({"export", "--to", "ansi", song}).Out, "\x1b[|T120L4MLO3A8B8P4O4A\x0e\x0f\r\n");
    struct Intro {
        const char* Option;
        const char* Opening;
    };
    for (const Intro& intro : {Intro{"bar", "\x1b[|"}, Intro{"M", "\x1b[M"}, Intro{"N", "\x1b[N"}}) {
        const MldRun run = RunMldCommand({"export", "--to", "ansi", "--intro", intro.Option, song});
        EXPECT_EQ(run.Out, std::string(intro.Opening) + "T120L4MLO3A8B8P4O4A\x0e\x0f\r\n") << intro.Option;
        // Each introducer reads back as the same notes.
        directory.Write("BACK.ANS", run.Out);
        const std::string back = RunMldCommand({"import", directory.File("BACK.ANS").string()}).Out;
        const std::string played = RunMldCommand({"import", "--from", "play", "-"}, "T120L4MLO3A8B8P4O4A").Out;
        EXPECT_EQ(back.substr(back.find('\n')), played.substr(played.find('\n'))) << intro.Option;
    }
    EXPECT_EQ(RunMldCommand({"export", "--to", "ansi", "--intro", "CSI", song}).Code, 2);
    EXPECT_EQ(RunMldCommand({"export", "--to", "play", "--intro", "M", song}).Code, 2);
    // Long strings are cut between commands, each within 250 characters.
    std::string longSong;
    for (int i = 0; i < 400; ++i) longSong += i % 2 ? "TONE 440 25\r\n" : "TONE 494 25\r\n";
    directory.Write("LONG.MLD", longSong);
    const std::string ansi = RunMldCommand({"export", "--to", "ansi", directory.File("LONG.MLD").string()}).Out;
    std::istringstream strings(ansi);
    int count = 0;
    for (std::string string; std::getline(strings, string, '\x0e');) {
        if (string == "\x0f\r\n") break;
        if (count > 0) {
            EXPECT_TRUE(string.starts_with("\x0f")) << "SI after every SO";
            string.erase(0, 1);
        }
        EXPECT_TRUE(string.starts_with("\x1b[|T120")) << string;
        EXPECT_LE(string.size() + 2, 250u);
        ++count;
    }
    EXPECT_EQ(count, 2);
}

TEST(MldExport, TheNoteTableIsWrittenAtA440AndOtherPitchesAreWarned) {
    TempDirectory directory;
    // The table's A, A# and C of its first octave (45 Hz) and its last B, in the table's tuning.
    std::string tableSong = ";table\r\n";
    for (const int index : {33, 34, 0, 71}) tableSong += "TONE " + std::to_string(NoteTableHz[index]) + " 20\r\n";
    directory.Write("TABLE.MLD", tableSong);
    const std::string table = directory.File("TABLE.MLD").string();
    const MldRun run = RunMldCommand({"export", "--to", "play", table});
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Err, "mld: " + table + ": the song is in the program's own tuning (its A is 451 Hz); it is written "
                                         "at A4 = 440 Hz\n");
    EXPECT_EQ(run.Out, "T120L10MLO3AA#O1CO6B\n");
    // Imported again: the table's note names at A4 = 440 Hz, at the song's times.
    for (const char* format : {"rtttl", "midi"}) {
        const std::string out = directory.File(std::string("table.") + format).string();
        ASSERT_EQ(RunMldCommand({"export", "--to", format, table, out}).Code, 0);
        directory.Write("BACK.MLD", RunMldCommand({"import", out}).Out);
        std::vector<PlayedNote> expected = NotesOf(table);
        const double equalTempered[] = {440, 466, 65, 3951};  // A4, A#4, C2, B7
        for (std::size_t i = 0; i < expected.size(); ++i) expected[i].Hz = equalTempered[i];
        ExpectSameNotes(expected, NotesOf(directory.File("BACK.MLD").string()), format);
    }

    directory.Write("OFF.MLD", "TONE 440 20\r\nTONE 300 20\r\nTONE 300 20\r\nTONE 289 20\r\nTONE 2000 20\r\n");
    const std::string off = directory.File("OFF.MLD").string();
    const MldRun warned = RunMldCommand({"export", "--to", "rtttl", off});
    EXPECT_EQ(warned.Code, 0);
    // 300 Hz is 37 cents above D4 (293.66 Hz), once; 289 Hz 28 cents below; 2000 Hz (B6 is 1975.5) 21
    // cents above, not warned.
    EXPECT_EQ(warned.Err, "mld: " + off + ":2: warning: 300 Hz is 37 cents above D4 at A4 = 440 Hz, written as D4\n"
                          "mld: " + off + ":4: warning: 289 Hz is 28 cents below D4 at A4 = 440 Hz, written as D4\n");
}

TEST(MldExport, LengthsNoFormatHoldsAreWarned) {
    TempDirectory directory;
    // PLAY's shortest note is 1.47 hundredths; no note is left out for it.
    directory.Write("ODD.MLD", "TONE 440 1\r\nTONE 494 1\r\nTONE 440 1\r\nTONE 494 1\r\n");
    const std::string odd = directory.File("ODD.MLD").string();
    const MldRun run = RunMldCommand({"export", "--to", "play", odd});
    EXPECT_EQ(run.Out, "T255L64MLO3ABAB\n");
    EXPECT_EQ(run.Code, 0);
    EXPECT_TRUE(run.Err.starts_with("mld: " + odd + ":")) << run.Err;
    EXPECT_NE(run.Err.find(": warning: the lengths cannot all be written within 5 ms; the largest error is "),
              std::string::npos)
        << run.Err;
    // MIDI holds every length.
    EXPECT_EQ(RunMldCommand({"export", "--to", "midi", odd, directory.File("odd.mid").string()}).Err, "");
}

// Songs of random lines, in and out of range, with comments: every export reads back as its
// format, MIDI, boot-loader tunes and command lines with every note; the text formats hold no
// control byte but their own.
TEST(MldExport, RandomSongsExportAndReadBack) {
    std::mt19937 random(20261226);
    TempDirectory directory;
    const std::string song = directory.File("SONG.MLD").string();
    for (int round = 0; round < 60; ++round) {
        std::string text;
        const int lines = 1 + static_cast<int>(random() % 30);
        for (int i = 0; i < lines; ++i) {
            const auto kind = random() % 6;
            if (kind == 0) text += ";comment " + std::to_string(i) + "\r\n";
            else if (kind == 1) text += "WAIT " + std::to_string(random() % 400) + "\r\n";
            else text += "TONE " + std::to_string(30 + random() % 4100) + " " + std::to_string(random() % 330) + "\r\n";
        }
        text += "TONE " + std::to_string(45 + random() % 4000) + " " + std::to_string(1 + random() % 320) + "\r\n";
        directory.Write("SONG.MLD", text);
        const std::size_t notes = NotesOf(song).size();
        for (const char* format : {"rtttl", "play", "ansi", "midi", "grub", "beep", "ton"}) {
            const std::string out = directory.File(std::string("out.") + format).string();
            const MldRun exported = RunMldCommand({"export", "--to", format, "--force", song, out});
            ASSERT_EQ(exported.Code, 0) << format << "\n" << text << exported.Err;
            const std::string bytes = directory.Read(std::string("out.") + format);
            if (std::string(format) != "midi") {
                for (const char c : bytes)
                    ASSERT_TRUE(static_cast<unsigned char>(c) >= 32 || c == '\n' || c == '\r' || c == '\x1b' ||
                                c == '\x0e' || c == '\x0f')
                        << format << "\n"
                        << text;
            }
            const MldRun back = RunMldCommand({"import", "--from", format, out});
            ASSERT_EQ(back.Code, 0) << format << "\n" << text << back.Err;
            // These formats hold every note as it is; a tone file joins a note to one of its pitch.
            if (std::string(format) == "midi" || std::string(format) == "grub" || std::string(format) == "beep") {
                directory.Write("BACK.MLD", back.Out);
                EXPECT_EQ(NotesOf(directory.File("BACK.MLD").string()).size(), notes) << text;
            }
        }
    }
}

TEST(MldExport, OutAndTheTerminal) {
    TempDirectory directory;
    directory.Write("SONG.MLD", "TONE 440 25\r\n");
    const std::string song = directory.File("SONG.MLD").string();
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(RunMld({"export", "--to", "midi", song}, in, out, err, true), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(RunMld({"export", "--to", "play", song}, in, out, err, true), 0);
    EXPECT_EQ(out.str(), "T120L8MLO3A\n");

    // An OUT that the format would not read is kept unless forced; one it reads is replaced.
    const std::string rtttl = directory.File("out.txt").string();
    directory.Write("out.txt", "my notes\n");
    MldRun run = RunMldCommand({"export", "--to", "rtttl", song, rtttl});
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Err, "mld: " + rtttl + ": exists and is not a file of this kind; it is left as it is (--force replaces it)\n");
    EXPECT_EQ(directory.Read("out.txt"), "my notes\n");
    EXPECT_EQ(RunMldCommand({"export", "--to", "rtttl", "--force", song, rtttl}).Code, 0);
    directory.Write("out.txt", "old:d=4:c\n");
    EXPECT_EQ(RunMldCommand({"export", "--to", "rtttl", song, rtttl}).Code, 0);
    EXPECT_EQ(directory.Read("out.txt"), ":d=8,o=4,b=120:a\n");
    // Chat songs never read as PLAY strings: an export over a song is refused.
    EXPECT_EQ(RunMldCommand({"export", "--to", "play", song, directory.File("SONG.MLD").string()}).Code, 1);
    directory.Write("OTHER.MLD", ";a song\r\nTONE 440 10\r\n");
    EXPECT_EQ(RunMldCommand({"export", "--to", "play", song, directory.File("OTHER.MLD").string()}).Code, 1);
    EXPECT_EQ(directory.Read("OTHER.MLD"), ";a song\r\nTONE 440 10\r\n");
}

}  // namespace
