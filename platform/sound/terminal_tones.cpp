#include "platform/sound/terminal_tones.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double DecpsLowestHz = 523.2511306011972;  // C5
constexpr double AnsiLowestHz = 32.70319566257483;   // PLAY's O0 C: O3 holds middle C
// The volume of every DECPS note: the lowest of the high ones, as a bell would ring.
constexpr int DecpsVolume = 4;
// What an octave shift may be: beyond it no tone of the speaker lies.
constexpr int WidestShift = 10;

double SemitonesAbove(double lowestHz, double hz) { return 12.0 * std::log2(hz / lowestHz); }

bool NearestInRange(double semitones, int notes) {
    const long note = std::lround(semitones);
    return note >= 0 && note < notes;
}

const char* const AnsiNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

}  // namespace

int DecpsOctaveShift(std::span<const double> hz) {
    int best = 0;
    std::size_t bestCount = 0;
    for (int distance = 0; distance <= WidestShift; ++distance) {
        for (const int shift : {distance, -distance}) {
            std::size_t count = 0;
            for (const double tone : hz)
                if (tone > 0 && NearestInRange(SemitonesAbove(DecpsLowestHz, tone) + 12.0 * shift, DecpsNotes)) ++count;
            if (count > bestCount) {
                best = shift;
                bestCount = count;
            }
        }
    }
    return best;
}

TerminalNote TerminalNoteFor(TerminalMusic music, double hz, int octaveShift) {
    const bool decps = music == TerminalMusic::Decps;
    const int notes = decps ? DecpsNotes : AnsiNotes;
    const double exact = SemitonesAbove(decps ? DecpsLowestHz : AnsiLowestHz, hz) + (decps ? 12.0 * octaveShift : 0.0);
    long note = std::lround(exact);
    TerminalNote played;
    while (note < 0) {
        note += 12;
        played.Folded = true;
    }
    while (note >= notes) {
        note -= 12;
        played.Folded = true;
    }
    played.Note = static_cast<int>(note);
    played.CentsMoved = (static_cast<double>(note) - exact + (decps ? 12.0 * octaveShift : 0.0)) * 100.0;
    return played;
}

std::string DecpsSequence(int note, int units) {
    return "\x1b[" + std::to_string(DecpsVolume) + ";" + std::to_string(units) + ";" + std::to_string(note + 1) + ",~";
}

std::string AnsiSequence(int note, int units) {
    // At T120 a whole note lasts 64 units: the length goes out as the sum of L1, L2 ... L64, legato,
    // so that the notes join into one tone. MB: the terminal goes on showing while it plays.
    std::string sequence = "\x1b[|MBT120MLO" + std::to_string(note / 12);
    const std::string name = AnsiNames[note % 12];
    for (; units >= 64; units -= 64) sequence += name + "1";
    for (int divisor = 2; divisor <= 64; divisor *= 2)
        if ((units & (64 / divisor)) != 0) sequence += name + std::to_string(divisor);
    return sequence + "\x0e\x0f";
}

TerminalToneStream::TerminalToneStream(TerminalMusic music, int64_t horizonMicros)
    : Music(music), Horizon(horizonMicros) {}

void TerminalToneStream::UseOctaveShift(int octaves) { OctaveShift = octaves; }

void TerminalToneStream::Change(int64_t atMicros, double hz) {
    if (!HaveOrigin) {
        HaveOrigin = true;
        Origin = atMicros;
    }
    atMicros = std::max(atMicros, Latest);
    Latest = atMicros;
    Changes.push_back({atMicros, hz});
}

int64_t TerminalToneStream::GridPosition(int64_t atMicros) const {
    const int64_t since = atMicros - Origin;
    return (since + TerminalToneUnitMicros / 2) / TerminalToneUnitMicros;
}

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
            if (!OctaveShift && Music == TerminalMusic::Decps) OctaveShift = DecpsOctaveShift({&tone.Hz, 1});
            SoundingNote = TerminalNoteFor(Music, tone.Hz, OctaveShift.value_or(0)).Note;
            Sounding = true;
            PieceDue = tone.AtMicros;
            Position = GridPosition(tone.AtMicros);
            continue;
        }
        if (PieceDue > nowMicros) break;
        // The tone ends at the next change; while none is known it lasts at least to the horizon.
        const bool endKnown = !Changes.empty();
        const int64_t end = endKnown ? GridPosition(Changes.front().AtMicros)
                                     : std::max(GridPosition(nowMicros + Horizon), Position + 1);
        const int64_t pieceEnd = std::min<int64_t>(end, Position + LongestTerminalNote);
        if (pieceEnd > Position) {
            const int units = static_cast<int>(pieceEnd - Position);
            due.push_back(Music == TerminalMusic::Decps ? DecpsSequence(SoundingNote, units)
                                                        : AnsiSequence(SoundingNote, units));
            Position = pieceEnd;
            PieceDue = GridTime(Position);
        }
        if (endKnown && Position >= end) Sounding = false;
    }
    return due;
}
