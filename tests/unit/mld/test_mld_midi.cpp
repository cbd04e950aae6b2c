#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/mld/midi_bytes.h"
#include "tests/unit/mld/mld_run.h"

namespace {

// A format-1 file at 96 ticks a quarter: a tempo track (120, then 240 a minute from the 4th
// quarter), a melody on channel 1 with a rest, in running status, its note-offs as note-ons of
// velocity 0; a chord track on channel 2 with more notes than the melody but fewer once its chords
// are reduced to their highest notes; drums on channel 10 busier than both.
std::string TempoMelodyAndChords() {
    const std::string tempo = MidiTrack(Bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,         // 500000 us
                                               0x82, 0x20, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}));  // 288: 250000 us
    const std::string melody = MidiTrack(Bytes({0x00, 0xFF, 0x03, 0x06, 'M', 'e', 'l', 'o', 'd', 'y',  //
                                                0x00, 0x90, 69, 100,                                  // A4 on
                                                0x60, 69, 0,                                           // off at 96
                                                0x60, 71, 100,                                         // rest, B4 at 192
                                                0x60, 71, 0,                                           // 288
                                                0x00, 72, 90,                                          // C5 at 288
                                                0x60, 0x80, 72, 64}));                                 // off at 384
    const std::string chords = MidiTrack(Bytes({0x00, 0xFF, 0x03, 0x06, 'C', 'h', 'o', 'r', 'd', 's',  //
                                                0x00, 0x91, 57, 80, 0x00, 64, 80, 0x00, 60, 80,       // A3 E4 C4
                                                0x60, 0x81, 64, 0,                                     // E4 off at 96
                                                0x60, 60, 0,                                           // C4 off at 192
                                                0x00, 0x91, 62, 80, 0x00, 59, 80,                      // D4 B3 at 192
                                                0x81, 0x40, 0x81, 62, 0, 0x00, 59, 0, 0x00, 57, 0}));  // all off at 384
    std::string drums;
    for (int hit = 0; hit < 8; ++hit) drums += Bytes({0x00, 0x99, 36, 100, 0x30, 0x89, 36, 0});
    return MidiHeader(1, 4, 96) + tempo + melody + chords + MidiTrack(drums);
}

TEST(MldMidiImport, TheMelodyByDefaultItsTimesFromTheTempoMap) {
    const MldRun run = RunMldCommand({"import", "-"}, TempoMelodyAndChords());
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    // A quarter is 50 hundredths until the tempo doubles at tick 288, then 25.
    EXPECT_EQ(run.Out, CrLfLines({";Melody", "TONE 440 50", "WAIT 50", "TONE 494 50", "TONE 523 25"}));
}

TEST(MldMidiImport, TrackAndChannelChoose) {
    const std::string file = TempoMelodyAndChords();
    // The chords' highest notes: E4, then C4 sounds again when E4 ends, then D4.
    const std::string chords = CrLfLines({";Chords", "TONE 330 50", "TONE 262 50", "TONE 294 75"});
    EXPECT_EQ(RunMldCommand({"import", "--track", "3", "-"}, file).Out, chords);
    EXPECT_EQ(RunMldCommand({"import", "--channel=2", "-"}, file).Out, chords);
    EXPECT_EQ(RunMldCommand({"import", "--track", "3", "--channel", "1", "-"}, file).Err,
              "mld: -: no notes to take on that track and channel\n");
    // The drums only when asked for; their hits struck again at once are heard again.
    const MldRun drums = RunMldCommand({"import", "--channel", "10", "-"}, file);
    EXPECT_EQ(drums.Code, 0);
    EXPECT_TRUE(drums.Out.starts_with(CrLfLines({";standard input", "TONE 65 24", "WAIT 1", "TONE 65 24"}))) << drums.Out;
    const MldRun drumTrack = RunMldCommand({"import", "--track", "4", "-"}, file);
    EXPECT_EQ(drumTrack.Code, 1);
    EXPECT_EQ(drumTrack.Err, "mld: -: no notes to take on that track but drums: channel 10 is left out unless "
                             "--channel 10 asks for it\n");
    EXPECT_EQ(RunMldCommand({"import", "-"}, MidiHeader(0, 1, 96) + MidiTrack(Bytes({0x00, 0x99, 36, 100, 0x30, 36, 0})))
                  .Err,
              "mld: -: no notes to take in the file but drums: channel 10 is left out unless --channel 10 asks for it\n");
    const MldRun noTrack = RunMldCommand({"import", "--track", "5", "-"}, file);
    EXPECT_EQ(noTrack.Code, 1);
    EXPECT_EQ(noTrack.Err, "mld: -: there is no track 5; the file has 4\n");
    const MldRun notMidi = RunMldCommand({"import", "--track", "1", "-"}, "t:d=4:a\n");
    EXPECT_EQ(notMidi.Code, 2);
}

TEST(MldMidiImport, AChannelAloneIsTakenFromEveryTrack) {
    // Channel 1 on two tracks, one after the other, and channel 2 on the second, busier than either.
    const std::string first = MidiTrack(Bytes({0x00, 0xFF, 0x03, 0x03, 'O', 'n', 'e', 0x00, 0x90, 69, 100, 0x60, 69, 0}));
    const std::string second = MidiTrack(Bytes({0x00, 0xFF, 0x03, 0x03, 'T', 'w', 'o', 0x81, 0x40, 0x90, 71, 100,  //
                                                0x60, 71, 0, 0x00, 72, 100, 0x60, 72, 0,                         //
                                                0x00, 0x91, 60, 90, 0x10, 62, 90, 0x10, 64, 90, 0x10, 65, 90}));
    const std::string file = MidiHeader(1, 2, 96) + first + second;
    EXPECT_EQ(RunMldCommand({"import", "--channel", "1", "-"}, file).Out,
              CrLfLines({";Two", "TONE 440 50", "WAIT 50", "TONE 494 50", "TONE 523 50"}));
    EXPECT_EQ(RunMldCommand({"import", "--track", "1", "--channel", "1", "-"}, file).Out,
              CrLfLines({";One", "TONE 440 50"}));
}

// A chord whose notes are released a tick apart leaves remnants of its lower notes too short for a
// line: said once for all. A note struck again at once is heard again.
TEST(MldMidiImport, RemnantsOfAChordAreSaidOnceAndARepeatedNoteIsHeardAgain) {
    // 480 ticks a quarter, 120 a minute: a tick is 1.04 ms.
    const std::string events = Bytes({0x00, 0xFF, 0x03, 0x05, 'C', 'h', 'o', 'r', 'd',                         //
                                      0x00, 0x90, 60, 80, 0x00, 64, 80, 0x00, 67, 80, 0x00, 72, 80,            // C4 E4 G4 C5
                                      0x83, 0x60, 72, 0, 0x01, 67, 0, 0x01, 64, 0, 0x01, 60, 0,                // off from 480
                                      0x83, 0x5D, 69, 90, 0x81, 0x70, 69, 0, 0x00, 69, 90,                    // A4 at 960
                                      0x81, 0x70, 69, 0, 0x00, 69, 90, 0x81, 0x70, 69, 0});                   // ... to 1680
    const MldRun run = RunMldCommand({"import", "-"}, MidiHeader(0, 1, 480) + MidiTrack(events));
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Out, CrLfLines({";Chord", "TONE 523 50", "WAIT 50", "TONE 440 24", "WAIT 1", "TONE 440 24", "WAIT 1",
                                  "TONE 440 25"}));
    EXPECT_EQ(run.Err, "mld: -: warning: 3 remnants of held notes shorter than half a hundredth of a second left out, "
                       "the first at byte 46\n");
    // One alone names its note and place.
    const std::string two = Bytes({0x00, 0x90, 60, 80, 0x00, 64, 80, 0x83, 0x60, 64, 0, 0x01, 60, 0});
    EXPECT_EQ(RunMldCommand({"import", "-"}, MidiHeader(0, 1, 480) + MidiTrack(two)).Err,
              "mld: -: byte 31: warning: held note C4, heard again as higher notes ended, is shorter than half a "
              "hundredth of a second, left out\n");
}

TEST(MldMidiImport, ATrackNameComesInTheSongsCodePage) {
    for (const std::string& name : {std::string("Sp\xE5r 3"), std::string("Sp\xC3\xA5r 3")}) {
        const std::string events = Bytes({0x00, 0xFF, 0x03, static_cast<int>(name.size())}) + name +
                                   Bytes({0x00, 0x90, 69, 100, 0x60, 69, 0});
        EXPECT_EQ(RunMldCommand({"import", "-"}, MidiHeader(0, 1, 96) + MidiTrack(events)).Out,
                  CrLfLines({";Sp\x86r 3", "TONE 440 50"}));
    }
}

TEST(MldMidiImport, FaultsNameTheirByteOffset) {
    const std::string file = TempoMelodyAndChords();
    struct Case {
        std::string Bytes;
        std::string Message;
    };
    const std::string header = MidiHeader(0, 1, 96);
    const Case cases[] = {
        {file.substr(0, 10), "byte 10: the file is cut inside the header"},
        {file.substr(0, 40), "byte 14: the file is cut: a chunk of 19 bytes, 18 left"},
        {file.substr(0, 16), "byte 16: the file is cut inside a chunk's header"},
        {MidiHeader(2, 1, 96) + MidiTrack(""), "byte 8: format 2 (only formats 0 and 1 hold one song)"},
        {MidiHeader(0, 1, 0) + MidiTrack(""), "byte 12: a time division of no ticks"},
        {header + MidiTrack(Bytes({0x00, 69, 100})), "byte 23: a data byte without a status before it"},
        {header + MidiTrack(Bytes({0x00, 0x90, 69, 200})), "byte 23: a data byte of 128 or more"},
        {header + MidiTrack(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x7F})), "byte 22: a length or time of more than four bytes"},
        {header + MidiTrack(Bytes({0x00, 0xF2, 1, 2})), "byte 23: status byte 242 has no place in a file"},
        {header + "MTrk" + Be(3, 4) + Bytes({0x00, 0x90, 69}), "byte 25: the file is cut inside a track"},
        {header + "MTrk" + Be(4, 4) + Bytes({0x00, 0x90, 69, 1}), "byte 26: the track ends without its end-of-track event"},
        {header + MidiTrack(Bytes({0x00, 0xFF, 0x51, 0x02, 0, 0})), "byte 23: a tempo change of 2 bytes"},
        // Times no tune means, which would fill lines without end.
        {header + MidiTrack(Bytes({0x00, 0x90, 69, 1, 0xFF, 0xFF, 0xFF, 0x7F, 69, 0})), "byte 23: a note longer than 320 s"},
        {header + MidiTrack(Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0x90, 69, 1, 0x60, 69, 0})), "byte 26: a rest longer than 320 s"},
        {header + MidiTrack(Bytes({0x00, 0xF0, 0x03, 1, 2, 3, 0x00, 0xFF, 0x01, 0x01, 'x'})), "no notes to take in the file"},
        // A meta or system-exclusive event ends the running status.
        {header + MidiTrack(Bytes({0x00, 0x90, 69, 100, 0x00, 0xFF, 0x01, 0x01, 'x', 0x60, 69, 0})),
         "byte 32: a data byte without a status before it"},
        {header + MidiTrack(Bytes({0x00, 0x90, 69, 100, 0x00, 0xF0, 0x01, 0xF7, 0x60, 69, 0})),
         "byte 31: a data byte without a status before it"},
    };
    for (const Case& c : cases) {
        const MldRun run = RunMldCommand({"import", "--from", "midi", "-"}, c.Bytes);
        EXPECT_EQ(run.Code, 1) << c.Message;
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, "mld: -: " + c.Message + "\n");
    }
}

TEST(MldMidiImport, SkipsWhatTheFormatSaysToSkip) {
    // An unknown chunk, system exclusive and meta events between notes, a second name, and a note
    // struck again while it sounds, which starts it anew; ticks of SMPTE timing (25 frames of 4).
    const std::string events = Bytes({0x00, 0xFF, 0x03, 0x01, 'a', 0x00, 0xFF, 0x03, 0x01, 'b',  //
                                      0x00, 0x90, 69, 100, 0x00, 0xF0, 0x02, 0x01, 0xF7,          //
                                      0x32, 0x90, 69, 100, 0x00, 0xFF, 0x7F, 0x00,                 //
                                      0x32, 0x80, 69, 0, 0x00, 69, 0});
    const std::string file = "MThd" + Be(8, 4) + Be(0, 2) + Be(1, 2) + Bytes({0xE7, 4}) + Bytes({0, 0}) +
                             "XTRA" + Be(2, 4) + "zz" + MidiTrack(events);
    const MldRun run = RunMldCommand({"import", "-"}, file);
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Out, CrLfLines({";a", "TONE 440 49", "WAIT 1", "TONE 440 50"}));
}

}  // namespace
