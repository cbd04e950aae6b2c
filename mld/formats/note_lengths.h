// The timing of a text export: a tune's notes and silences written as note lengths of a tempo
// (whole, half, ... with a dot), the tempo chosen to make the total timing error smallest, each
// note's articulation (the part of its length that sounds) chosen so that its sounding and silent
// parts come out as the tune has them, and a note or silence that no one length gives written as
// several in a row.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "mld/formats/tune.h"

struct LengthStyle {
    int LowestTempo, HighestTempo;      // quarter notes a minute
    std::span<const int> Divisors;      // 1 a whole note, 4 a quarter, ...
    std::span<const double> Soundings;  // the articulations: the part of a note that sounds, 1 first
};

struct WrittenLength {
    int Divisor = 4;
    bool Dotted = false;
};

// One note or rest as the format writes it.
struct WrittenNote {
    int Key = -1;  // MIDI key (A4 = 69), -1 for a rest
    WrittenLength Length;
    double Sounding = 1;  // of the style's Soundings
    const TuneEvent* From = nullptr;
};

struct FittedTune {
    int Tempo = 120;
    std::vector<WrittenNote> Notes;
    double LargestErrorHundredths = 0;  // of a note's start or end
    const TuneEvent* LargestErrorAt = nullptr;
};

// A silence of one hundredth between notes of one pitch (an import's repeated note) is fitted as the
// end of the note before. A long tune's tempos are first scored on pieces of it, so that its
// fitting costs a few passes, not one a tempo.
FittedTune FitNoteLengths(const Tune& tune, const LengthStyle& style);

// The MIDI key of an equal-tempered frequency at A4 = 440 Hz.
int KeyOfHz(double hz);
// The value (of valueOf, -1 for none) that the most notes have, for a format's default: the first
// of equals, none when no note has one.
int MostUsed(const FittedTune& fitted, int (*valueOf)(const WrittenNote& note), int none);
inline int DivisorOf(const WrittenNote& note) { return note.Length.Divisor; }
// The warning when some note's start or end is more than 5 ms from the tune's; empty otherwise.
std::string LargestErrorWarning(const FittedTune& fitted);
