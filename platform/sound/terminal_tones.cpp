/*
 * Turns frequencies into the notes a terminal can play, and stamped changes into the sequences
 * that play them. A tone becomes a semitone index counted from the lowest note of the music's
 * span, shifted by whole octaves for DECPS and folded into the span if it still lies outside.
 * TerminalToneStream queues the changes in order; its caller asks NextDue when to come back and
 * TakeDue for what to send. Tones are measured on a grid of units counted from the first change,
 * and cut into pieces when they are long or their end is not yet known.
 */
#include "platform/sound/terminal_tones.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// C5 in equal temperament with A4 at 440 Hz; the semitone distances below are counted from it.
constexpr double C5Hz = 523.2511306011972;
// PLAY's O0 C, C1: O3 holds middle C.
constexpr int AnsiLowestFromC5 = -48;
// The volume of every DECPS note: the lowest of the high ones, as a bell would ring.
constexpr int DecpsVolume = 4;
// What an octave shift may be: beyond it no tone of the speaker lies.
constexpr int WidestShift = 10;
// The first version of the terminal that plays the wide range.
constexpr int WideSince[] = {3, 5, 2};

const char* const NoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// The notes a music plays: the lowest's distance from C5 and how many.
struct NoteSpan {
    int LowestFromC5;
    int Count;
};

NoteSpan SpanOf(TerminalMusic music, const DecpsRange& range) {
    if (music == TerminalMusic::Ansi) return {AnsiLowestFromC5, AnsiNotes};
    return {range.LowestFromC5, range.Count};
}

// hz must be above 0, for the logarithm. 440 Hz lies 9 semitones below C5, so in the ANSI span it
// comes to -9 + 48 = 39: octave 3, note 9, an A.
double SemitonesAbove(const NoteSpan& span, double hz) { return 12.0 * std::log2(hz / C5Hz) - span.LowestFromC5; }

bool NearestInRange(double semitones, int notes) {
    const long note = std::lround(semitones);
    return note >= 0 && note < notes;
}

// "C5": a note named from its distance to C5.
std::string NoteName(int fromC5) {
    // C0 lies 60 semitones below C5, so -48 gives 12, "C1". Anything below -60 would index
    // NoteNames with a negative number.
    const int fromC0 = fromC5 + 60;
    return NoteNames[fromC0 % 12] + std::to_string(fromC0 / 12);
}

}  // namespace

DecpsRange DecpsRangeOf(std::string_view version) {
    constexpr std::string_view Name = "mintty ";
    if (!version.starts_with(Name)) return StandardDecps;
    version.remove_prefix(Name.size());
    // The version's numbers against the first that plays it, one by one; a missing one counts 0.
    for (const int since : WideSince) {
        int part = 0;
        std::size_t digits = 0;
        for (; digits < version.size() && digits < 6 && version[digits] >= '0' && version[digits] <= '9'; ++digits)
            part = part * 10 + (version[digits] - '0');
        // The first differing part decides, compared as a number: 3.10 is wide because 10 > 5,
        // while 3.5 is not, its missing third part counting 0 against 2.
        if (part != since) return part > since ? WideDecps : StandardDecps;
        version.remove_prefix(digits);
        if (version.starts_with('.')) version.remove_prefix(1);
    }
    return WideDecps;
}

// Tries 0, 1, -1, 2, -2 and so on, and takes a shift only if it brings more tones into range than
// the best so far. A tie thus keeps the smaller shift, and the higher of two equally small ones. A
// tone listed twice counts twice; with no audible tone the shift is 0.
int DecpsOctaveShift(std::span<const double> hz, const DecpsRange& range) {
    const NoteSpan span = SpanOf(TerminalMusic::Decps, range);
    int best = 0;
    std::size_t bestCount = 0;
    for (int distance = 0; distance <= WidestShift; ++distance) {
        for (const int shift : {distance, -distance}) {
            std::size_t count = 0;
            for (const double tone : hz)
                if (tone > 0 && NearestInRange(SemitonesAbove(span, tone) + 12.0 * shift, span.Count)) ++count;
            if (count > bestCount) {
                best = shift;
                bestCount = count;
            }
        }
    }
    return best;
}

TerminalNote TerminalNoteFor(TerminalMusic music, double hz, int octaveShift, const DecpsRange& range) {
    const NoteSpan span = SpanOf(music, range);
    const double shifted = music == TerminalMusic::Decps ? 12.0 * octaveShift : 0.0;
    const double exact = SemitonesAbove(span, hz) + shifted;
    long note = std::lround(exact);
    TerminalNote played;
    while (note < 0) {
        note += 12;
        played.Folded = true;
    }
    // The span must hold at least an octave: with fewer than 12 notes this loop could take a note
    // back below 0.
    while (note >= span.Count) {
        note -= 12;
        played.Folded = true;
    }
    played.Note = static_cast<int>(note);
    // The whole move from the tone asked for, octaves included: exact already contains the shift,
    // so it is added back. A tone that falls exactly on a note one octave up gives 1200.
    played.CentsMoved = (static_cast<double>(note) - exact + shifted) * 100.0;
    return played;
}

std::string TonesMovedNote(TerminalMusic music, std::span<const double> hz, const DecpsRange& range) {
    const int shift = music == TerminalMusic::Decps ? DecpsOctaveShift(hz, range) : 0;
    int folded = 0;
    double farthest = 0;
    for (const double tone : hz) {
        if (tone <= 0) continue;
        const TerminalNote note = TerminalNoteFor(music, tone, shift, range);
        if (note.Folded) ++folded;
        // Takes out the whole octaves, leaving the mistuning: 1230 cents becomes 30, and -1215
        // becomes -15.
        const double rounding = note.CentsMoved - 1200.0 * std::round(note.CentsMoved / 1200.0);
        farthest = std::max(farthest, std::abs(rounding));
    }
    if (shift == 0 && folded == 0) return {};
    std::string text =
        std::string("sound: ") + (music == TerminalMusic::Decps ? "DECPS" : "ANSI music") + " plays the song ";
    if (shift == 0) {
        text += "at its own pitch";
    } else {
        text += std::to_string(std::abs(shift)) + (std::abs(shift) == 1 ? " octave " : " octaves ") +
                (shift > 0 ? "higher" : "lower");
    }
    const long cents = std::lround(farthest);
    text += ", its notes at most " + std::to_string(cents) + (cents == 1 ? " cent off" : " cents off");
    if (folded > 0) {
        const NoteSpan span = SpanOf(music, range);
        text += "; " + std::to_string(folded) + (folded == 1 ? " note" : " notes") + " folded into " +
                NoteName(span.LowestFromC5) + " to " + NoteName(span.LowestFromC5 + span.Count - 1);
    }
    return text;
}

std::string DecpsSequence(int note, int units, const DecpsRange& range) {
    return "\x1b[" + std::to_string(DecpsVolume) + ";" + std::to_string(units) + ";" +
           std::to_string(range.FirstNote + note) + ",~";
}

std::string AnsiSequence(int note, int units) {
    // At T120 a whole note lasts 64 units: the length goes out as the sum of L1, L2 ... L64, legato,
    // so that the notes join into one tone. MB: the terminal goes on showing while it plays.
    std::string sequence = "\x1b[|MBT120MLO" + std::to_string(note / 12);
    const std::string name = NoteNames[note % 12];
    // 100 units of C go out as C1 (64), C2 (32) and C16 (4). Each bit of what is left below 64 is
    // one note length.
    for (; units >= 64; units -= 64) sequence += name + "1";
    for (int divisor = 2; divisor <= 64; divisor *= 2)
        if ((units & (64 / divisor)) != 0) sequence += name + std::to_string(divisor);
    return sequence + "\x0e\x0f";
}

TerminalToneStream::TerminalToneStream(TerminalMusic music, int64_t horizonMicros, const DecpsRange& range)
    : Music(music), Horizon(horizonMicros), Range(range) {}

void TerminalToneStream::UseOctaveShift(int octaves) { OctaveShift = octaves; }

void TerminalToneStream::Change(int64_t atMicros, double hz) {
    if (!HaveOrigin) {
        HaveOrigin = true;
        Origin = atMicros;
    }
    // A stamp earlier than the last one is moved up to it, so the queue stays in time order and no
    // tone gets a negative length.
    atMicros = std::max(atMicros, Latest);
    Latest = atMicros;
    Changes.push_back({atMicros, hz});
}

// Rounds to the nearest unit from Origin, so errors do not add up. Changes at 0, 1.4 and 2.8 units
// land on 0, 1 and 3, giving lengths 1 and 2; rounding each length of 1.4 alone would lose a unit.
int64_t TerminalToneStream::GridPosition(int64_t atMicros) const {
    const int64_t since = atMicros - Origin;
    return (since + TerminalToneUnitMicros / 2) / TerminalToneUnitMicros;
}

// While a tone sounds, a newly queued change does not bring the time forward: it is looked at when
// the next piece is due.
std::optional<int64_t> TerminalToneStream::NextDue() const {
    if (Sounding) return PieceDue;
    if (!Changes.empty()) return Changes.front().AtMicros;
    return std::nullopt;
}

std::vector<std::string> TerminalToneStream::TakeDue(int64_t nowMicros) {
    std::vector<std::string> due;
    for (;;) {
        if (!Sounding) {
            if (Changes.empty() || Changes.front().AtMicros > nowMicros) break;
            const Tone tone = Changes.front();
            Changes.pop_front();
            if (tone.Hz <= 0) continue;
            // Chosen once and then kept, so that the intervals between later tones are not changed
            // by a new shift.
            if (!OctaveShift && Music == TerminalMusic::Decps) OctaveShift = DecpsOctaveShift({&tone.Hz, 1}, Range);
            SoundingNote = TerminalNoteFor(Music, tone.Hz, OctaveShift.value_or(0), Range).Note;
            Sounding = true;
            PieceDue = tone.AtMicros;
            Position = GridPosition(tone.AtMicros);
            continue;
        }
        if (PieceDue > nowMicros) break;
        // The tone ends at the next change; while none is known it lasts at least to the horizon.
        const bool endKnown = !Changes.empty();
        // The change that ends the tone is only read here; it is taken from the queue later, as
        // the start of what follows. Without a known end, Position + 1 forces a step forward: with
        // a horizon of 0 the piece could otherwise be empty and this loop would not end.
        const int64_t end = endKnown ? GridPosition(Changes.front().AtMicros)
                                     : std::max(GridPosition(nowMicros + Horizon), Position + 1);
        const int64_t pieceEnd = std::min<int64_t>(end, Position + LongestTerminalNote);
        // Nothing goes out when both ends round to the same unit, or when the end turns out to lie
        // before what has already been sent.
        if (pieceEnd > Position) {
            const int units = static_cast<int>(pieceEnd - Position);
            due.push_back(Music == TerminalMusic::Decps ? DecpsSequence(SoundingNote, units, Range)
                                                        : AnsiSequence(SoundingNote, units));
            Position = pieceEnd;
            PieceDue = GridTime(Position);
        }
        // A tone longer than LongestTerminalNote stays sounding, and its next piece falls due
        // where this one ends.
        if (endKnown && Position >= end) Sounding = false;
    }
    return due;
}
