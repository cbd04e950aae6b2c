// The music macro language of the PC BASIC PLAY statement: "T120 O4 L8 CDE P4 >C", one string a
// line, bare or as the statement PLAY "...".
#pragma once

#include <string_view>
#include <vector>

#include "mld/formats/tune.h"
#include "mld/formats/tune_text.h"

constexpr int PlayDefaultLength = 4, PlayDefaultOctave = 4, PlayDefaultTempo = 120;

// What the commands set, carried from one command to the next.
struct PlayState {
    long Length = PlayDefaultLength;  // 4: a quarter note
    long Octave = PlayDefaultOctave;
    long Tempo = PlayDefaultTempo;    // quarter notes a minute
    double Sounding = 7.0 / 8.0;      // of each note; the rest of it is silent
};

// The commands of text from its place to its end, appended to tune; state is left as they leave it.
bool ReadPlayCommands(TuneText& text, PlayState& state, Tune& tune, TuneError& error);

// PLAY strings have no mark of their own: the format taken when no other is recognised and the first
// line that is not blank reads as one (or there is none, and so no tune).
bool RecognisesPlay(std::string_view input);
// One tune a line that is not blank; its events only (the name is the caller's).
std::vector<TuneRead> ReadPlayTunes(std::string_view input, const TuneChoice&);
