// The speaker's tones as the terminal plays them, read back by a decoder of the two formats.
#include "platform/sound/terminal_tones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/sound/terminal_tone_decoder.h"

namespace {

// A tone has no length of its own: it lasts until the next entry, so the songs played below close
// with an entry of 0 Hz.
struct SongTone {
    int64_t AtMicros;
    double Hz;  // 0: silence from here
};

constexpr int64_t Lead = 100000;
// Lengths are counted in whole units of 1/32 second, which makes one unit the natural tolerance
// for them.
constexpr double Unit = 1.0 / 32;

// Plays the song on a virtual clock, each change given the lead before its time, as a program's are.
std::vector<ArrivedBytes> Play(TerminalToneStream& stream, const std::vector<SongTone>& song, int64_t lead = Lead) {
    // The clock moves in steps of 1 ms and runs on after the last change until the stream has
    // nothing pending. Each sequence is stamped with the step that released it.
    std::vector<ArrivedBytes> sent;
    std::size_t given = 0;
    for (int64_t now = 0; given < song.size() || stream.Pending(); now += 1000) {
        // Only the next change is looked at, so the song must be in order of time. With a lead of
        // 100000, a change at 250000 is given at 150000, before that step's due sequences are
        // taken.
        while (given < song.size() && song[given].AtMicros <= now + lead) {
            stream.Change(song[given].AtMicros, song[given].Hz);
            ++given;
        }
        for (const std::string& sequence : stream.TakeDue(now)) sent.push_back({now, sequence});
    }
    return sent;
}

// Positive when played higher: 100 cents are a semitone and 1200 an octave, so 880 Hz for 440
// gives 1200.
double Cents(double played, double wanted) { return 1200.0 * std::log2(played / wanted); }

TEST(TerminalTones, DecpsMovesTheSongByTheOctavesThatFitMostNotesAndFoldsTheRest) {
    // A4 B4 C5 D5: up one octave all four fit C5 to C7, as they are only two. 100 Hz stays out: folded.
    const std::vector<double> tones = {440, 493.88, 523.25, 587.33, 100};
    // One octave up puts the first four at 880 to 1175 Hz, inside C5 to C7 (523 to 2093 Hz). Two
    // octaves would push 587.33 out at 2349, and 100 Hz would need three.
    const int shift = DecpsOctaveShift(tones);
    EXPECT_EQ(shift, 1);
    TerminalToneStream stream(TerminalMusic::Decps, Lead);
    stream.UseOctaveShift(shift);
    std::vector<SongTone> song;
    for (std::size_t i = 0; i < tones.size(); ++i) song.push_back({static_cast<int64_t>(i) * 250000, tones[i]});
    song.push_back({1250000, 0});
    const DecodedStream decoded = DecodeTerminalTones(Play(stream, song));
    EXPECT_TRUE(decoded.Errors.empty()) << decoded.Errors.front();
    EXPECT_EQ(decoded.Screen, "");
    const std::vector<DecodedTone> heard = HeardTones(decoded);
    ASSERT_EQ(heard.size(), tones.size());
    for (std::size_t i = 0; i < tones.size(); ++i) {
        SCOPED_TRACE(tones[i]);
        // Whole octaves are taken out first, then what is left must be under half a semitone. If
        // 100 Hz came out as G5, 783.99 Hz, that would be 3565 cents: 3 octaves, less 35 cents.
        const double cents = Cents(heard[i].Hz, tones[i]);
        const double octaves = std::round(cents / 1200.0);
        EXPECT_LT(std::abs(cents - 1200.0 * octaves), 50.0) << "the nearest note";
        EXPECT_GE(heard[i].Hz, 523.0);
        EXPECT_LE(heard[i].Hz, 2094.0);
        // Only the four notes that fit must move by exactly the shift; the folded one may land in
        // any octave of the range.
        if (i < 4) {
            EXPECT_EQ(octaves, 1.0);
        }
        EXPECT_NEAR(heard[i].Seconds, 0.25, Unit);
        EXPECT_GE(heard[i].ArrivedMicros, song[i].AtMicros) << "a DECPS note plays when it arrives: never early";
        EXPECT_LE(heard[i].ArrivedMicros, song[i].AtMicros + 1000);
    }
}

TEST(TerminalTones, LengthsCarryTheirRoundingAndLongTonesGoInPieces) {
    struct Case {
        const char* What;
        int64_t ToneMicros;
        int Tones;
        int64_t Horizon;
    };
    // The horizon is how far ahead changes are given. The 700 ms tones outlast the 100 ms lead, so
    // they start before their end is known. The 10 s tone is known whole, but its 320 units exceed
    // the 255 one note may have.
    const Case cases[] = {
        {"short tones, each 1.44 units", 45000, 20, Lead},
        {"tones longer than what is known of them", 700000, 3, Lead},
        {"a tone longer than one DECPS note", 10000000, 1, 20000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        for (const TerminalMusic music : {TerminalMusic::Decps, TerminalMusic::Ansi}) {
            TerminalToneStream stream(music, c.Horizon);
            std::vector<SongTone> song;
            // Two pitches in turn keep neighbouring tones apart, so that they can be counted in
            // what is heard.
            for (int i = 0; i < c.Tones; ++i) song.push_back({i * c.ToneMicros, i % 2 == 0 ? 880.0 : 1046.5});
            song.push_back({c.Tones * c.ToneMicros, 0});
            const DecodedStream decoded = DecodeTerminalTones(Play(stream, song, c.Horizon));
            EXPECT_TRUE(decoded.Errors.empty()) << decoded.Errors.front();
            double total = 0;
            for (const DecodedTone& tone : decoded.Tones) {
                EXPECT_LE(tone.Seconds, 255 * Unit);
                total += tone.Seconds;
            }
            // Rounding each tone by itself would fail here: twenty tones of 1.44 units make 28.8,
            // but twenty notes of 1 unit only 20. The remainder has to be carried from tone to
            // tone.
            EXPECT_NEAR(total, static_cast<double>(c.Tones * c.ToneMicros) / 1e6, Unit) << "the song's total kept";
            const std::vector<DecodedTone> heard = HeardTones(decoded);
            // One entry for each tone of the song, even where it was sent as several notes:
            // HeardTones puts the pieces together.
            ASSERT_EQ(heard.size(), static_cast<std::size_t>(c.Tones));
            for (int i = 0; i < c.Tones; ++i)
                EXPECT_NEAR(heard[static_cast<std::size_t>(i)].Seconds, static_cast<double>(c.ToneMicros) / 1e6, Unit);
        }
    }
}

TEST(TerminalTones, AnsiMusicTakesTheNearestNoteOfOctavesZeroToSixInStringsEndedBySoSi) {
    // O0 C, O3 A, O3 A#, O6 B; below and above the seven octaves, folded.
    const double tones[] = {32.7, 440, 466.16, 3951, 20, 8000};
    for (const double hz : tones) {
        SCOPED_TRACE(hz);
        const TerminalNote note = TerminalNoteFor(TerminalMusic::Ansi, hz, 0);
        const std::string sequence = AnsiSequence(note.Note, 3);
        EXPECT_EQ(sequence.rfind("\x1b[|", 0), 0u);
        EXPECT_EQ(sequence.substr(sequence.size() - 2), "\x0e\x0f");
        const DecodedStream decoded = DecodeTerminalTones({{0, sequence}});
        EXPECT_TRUE(decoded.Errors.empty()) << decoded.Errors.front();
        ASSERT_FALSE(decoded.Tones.empty());
        // The three units may be spread over more than one note, so the sum is checked and not the
        // first length.
        double seconds = 0;
        for (const DecodedTone& tone : decoded.Tones) seconds += tone.Seconds;
        EXPECT_NEAR(seconds, 3 * Unit, 1e-9);
        const double cents = Cents(decoded.Tones.front().Hz, hz);
        EXPECT_LT(std::abs(cents - 1200.0 * std::round(cents / 1200.0)), 50.0);
        // The limits lie just outside the notes that fit. 8000 Hz is halved to 4000 and plays as
        // B7, 3951 Hz: 1221 cents down, of which 21 are rounding.
        EXPECT_EQ(std::abs(cents) > 50.0, (hz < 32 || hz > 4000)) << "only a tone outside the octaves moves by octaves";
    }
}

TEST(TerminalTones, TheWideRangeNumbersC0To41C5To101C8To137AndFoldsWhatLiesBeyond) {
    struct Case {
        double Hz;
        int Number;  // in the sequence
        bool Folded;
    };
    // Numbers rise by one for each semitone from C0 at 41, so A4, 57 semitones up, is 98. The
    // folded cases lie one semitone outside: 15.434 Hz moves up an octave to B0, 41 + 11 = 52, and
    // 4434.9 Hz down to C#7, 41 + 85 = 126.
    const Case cases[] = {
        {16.352, 41, false}, {440, 98, false},   {523.25, 101, false}, {2093, 125, false},
        {4186, 137, false},  {15.434, 52, true}, {4434.9, 126, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Hz);
        const TerminalNote note = TerminalNoteFor(TerminalMusic::Decps, c.Hz, 0, WideDecps);
        EXPECT_EQ(note.Folded, c.Folded);
        EXPECT_EQ(DecpsSequence(note.Note, 8, WideDecps), "\x1b[4;8;" + std::to_string(c.Number) + ",~");
        const DecodedStream decoded = DecodeTerminalTones({{0, DecpsSequence(note.Note, 8, WideDecps)}}, true);
        EXPECT_TRUE(decoded.Errors.empty());
        ASSERT_EQ(decoded.Tones.size(), 1u);
        const double cents = Cents(decoded.Tones[0].Hz, c.Hz);
        // Octaves are forgiven only for a folded tone; any other must be right in its own octave.
        EXPECT_LT(std::abs(cents - (c.Folded ? 1200.0 * std::round(cents / 1200.0) : 0.0)), 50.0);
    }
    // Every tone the speaker makes lies in it: no song moves.
    const std::vector<double> speaker = {45, 100, 4050};
    EXPECT_EQ(DecpsOctaveShift(speaker, WideDecps), 0);
    // In the standard range four octaves up fits two of the three, 45 Hz at 720 and 100 Hz at
    // 1600, while other shifts fit one at most.
    EXPECT_EQ(DecpsOctaveShift(speaker), 4);
}

TEST(TerminalTones, OnlyATerminalFromTheFirstVersionWithTheWideRangeGetsIt) {
    struct Case {
        const char* Version;
        bool Wide;
    };
    // Version parts compare as numbers and not as text, so 3.5.10 and 3.10 come after 3.5.2. A
    // missing part does not count as enough, as 3.5 shows, and the name must match in case.
    const Case cases[] = {
        {"mintty 3.5.2", true}, {"mintty 3.5.10", true}, {"mintty 3.6.0", true},  {"mintty 3.10", true},
        {"mintty 10", true},    {"mintty 3.5.1", false}, {"mintty 3.5", false},   {"mintty 2.9.9", false},
        {"mintty", false},      {"xterm(390)", false},   {"Mintty 3.6.0", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecpsRangeOf(c.Version).FirstNote, c.Wide ? WideDecps.FirstNote : StandardDecps.FirstNote)
            << c.Version;
}

TEST(TerminalTones, TheNoteSaysTheOctavesTheRoundingAndTheFoldedNotes) {
    struct Case {
        const char* What;
        TerminalMusic Music;
        DecpsRange Range;
        std::vector<double> Hz;
        std::string Note;
    };
    // The note is empty unless the song is shifted or a tone folded; rounding alone is not worth a
    // message. The largest rounding includes folded tones: the 23 cents come from 3000 Hz, which
    // is folded. Repeats count too, so 100 Hz twice gives 2 notes. A tone just past the last note
    // still belongs to it if that is the nearest: 4050 Hz is 43 cents above B7, so ANSI music does
    // not fold it.
    const Case cases[] = {
        {"in range: only rounded", TerminalMusic::Decps, StandardDecps, {1000, 2000, 523.25}, ""},
        {"an octave up",
         TerminalMusic::Decps,
         StandardDecps,
         {440, 494, 440.3},
         "sound: DECPS plays the song 1 octave higher, its notes at most 1 cent off"},
        {"two octaves up, one folded",
         TerminalMusic::Decps,
         StandardDecps,
         {130.81, 155, 196, 246.94, 3000},
         "sound: DECPS plays the song 2 octaves higher, its notes at most 23 cents off; 1 note folded into C5 to C7"},
        {"down",
         TerminalMusic::Decps,
         StandardDecps,
         {3000, 3500, 3900, 600},
         "sound: DECPS plays the song 1 octave lower, its notes at most 37 cents off; 1 note folded into C5 to C7"},
        {"folded alone",
         TerminalMusic::Decps,
         StandardDecps,
         {600, 700, 800, 100, 100},
         "sound: DECPS plays the song at its own pitch, its notes at most 37 cents off; 2 notes folded into C5 to C7"},
        {"the wide range", TerminalMusic::Decps, WideDecps, {45, 4050}, ""},
        {"beyond the wide range",
         TerminalMusic::Decps,
         WideDecps,
         {16.352, 4186, 10},
         "sound: DECPS plays the song at its own pitch, its notes at most 49 cents off; 1 note folded into C0 to C8"},
        {"ANSI music", TerminalMusic::Ansi, StandardDecps, {45, 4050}, ""},
        {"beyond ANSI music",
         TerminalMusic::Ansi,
         StandardDecps,
         {440, 8000},
         "sound: ANSI music plays the song at its own pitch, its notes at most 21 cents off; 1 note folded into C1 to B7"},
    };
    for (const Case& c : cases) EXPECT_EQ(TonesMovedNote(c.Music, c.Hz, c.Range), c.Note) << c.What;
}

}  // namespace
