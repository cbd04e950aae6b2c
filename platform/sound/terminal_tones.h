// The speaker's tones as sequences a terminal plays itself: DECPS (CSI Pv ; Pd ; Pn , ~) or ANSI
// music (a PLAY string after CSI |, ended by SO and SI). Pure: time is given, nothing is written.
// Only numbers and fixed letters go into a sequence.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class TerminalMusic { Decps, Ansi };

// DECPS lengths are in 1/32 s; ANSI music is written at T120, where L64 lasts as long.
constexpr int64_t TerminalToneUnitMicros = 31250;
// DECPS's longest note (Pd); ANSI strings are cut at the same length.
constexpr int LongestTerminalNote = 255;

// The notes a terminal plays through DECPS: Count semitones from the lowest, LowestFromC5 semitones
// from C5, whose number in the sequence is FirstNote. A note is the number of semitones from the
// lowest (0 to Count - 1).
struct DecpsRange {
    int LowestFromC5 = 0;
    int Count = 25;
    int FirstNote = 1;
};
// Every DECPS terminal: 1 to 25 for C5 to C7.
constexpr DecpsRange StandardDecps{0, 25, 1};
// A terminal that says it has more (DecpsRangeOf): 41 to 137 for C0 to C8, 101 being C5.
constexpr DecpsRange WideDecps{-60, 97, 41};
// What a terminal's answer to XTVERSION (its name and version) says it plays.
DecpsRange DecpsRangeOf(std::string_view version);

// ANSI music's notes are PLAY's octaves 0 to 6 (C1 to B7: O3 holds middle C), 0 to 83.
constexpr int AnsiNotes = 84;

// The octaves that move the most of these tones into the range (the nearest to none on a tie).
int DecpsOctaveShift(std::span<const double> hz, const DecpsRange& range = StandardDecps);
// How a tone is played: the nearest note after the song's octave shift (DECPS only), folded by
// octaves into the range when still outside it.
struct TerminalNote {
    int Note = 0;
    double CentsMoved = 0;  // the played note against the tone, the octave shift included
    bool Folded = false;    // still outside after the shift
};
TerminalNote TerminalNoteFor(TerminalMusic music, double hz, int octaveShift, const DecpsRange& range = StandardDecps);

// How far a song's tones move to be played, in one line for stderr, or empty when the notes are
// only rounded to the nearest (no octave moved, none folded): every such terminal rounds.
std::string TonesMovedNote(TerminalMusic music, std::span<const double> hz, const DecpsRange& range = StandardDecps);

// One sequence: a tone of note for units (1 to LongestTerminalNote).
std::string DecpsSequence(int note, int units, const DecpsRange& range = StandardDecps);
std::string AnsiSequence(int note, int units);

// The speaker's changes in order, each tone sent when it starts. A tone longer than what is
// known of it (its end comes later than the horizon) or than one note goes in pieces, each sent
// when the one before ends, since a terminal queues what it is sent and cannot be stopped.
// Lengths are counted on one grid of units from the first change, so rounding never adds up.
class TerminalToneStream {
public:
    // horizonMicros: how far ahead of the clock the changes are known (the output's lead).
    TerminalToneStream(TerminalMusic music, int64_t horizonMicros, const DecpsRange& range = StandardDecps);
    // The song's octave shift; without one, the first tone's own decides.
    void UseOctaveShift(int octaves);

    void Change(int64_t atMicros, double hz);
    // When the next sequence is due; none until another change.
    std::optional<int64_t> NextDue() const;
    // The sequences due by now.
    std::vector<std::string> TakeDue(int64_t nowMicros);
    // A tone sounds or a change is still to come.
    bool Pending() const { return Sounding || !Changes.empty(); }
    int64_t LatestChange() const { return Latest; }

private:
    int64_t GridPosition(int64_t atMicros) const;
    int64_t GridTime(int64_t position) const { return Origin + position * TerminalToneUnitMicros; }

    struct Tone {
        int64_t AtMicros;
        double Hz;
    };
    TerminalMusic Music;
    int64_t Horizon;
    DecpsRange Range;
    std::optional<int> OctaveShift;
    std::deque<Tone> Changes;  // not yet begun
    bool HaveOrigin = false;
    int64_t Origin = 0;  // the first change: the grid's 0
    int64_t Latest = 0;
    bool Sounding = false;
    int SoundingNote = 0;
    int64_t PieceDue = 0;  // when the next piece of the sounding tone is sent
    int64_t Position = 0;  // on the grid: where that piece begins
};
