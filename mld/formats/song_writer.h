// A tune as chat song lines: a comment naming it, then TONE and WAIT lines with the rounding
// carried (song_line_writer), so no note boundary drifts from its exact time, and a note struck
// again heard again.
#pragma once

#include <string>
#include <vector>

#include "mld/formats/tune.h"

struct SongLines {
    std::vector<std::string> Lines;     // without line ends
    std::vector<TuneError> Warnings;    // where the note stands, and what was done to it
};

SongLines TuneToSongLines(const Tune& tune);

// The whole hertz for a TONE line: the frequency moved by whole octaves until it rounds into
// LowestToneHz to HighestToneHz (octaves tells by how many, up positive), then rounded so the
// speaker sounds it as it would sound the exact frequency.
int FoldIntoToneRange(double hz, int& octaves);
// The comment line that names a tune: the name in code page 437 (from UTF-8 or Latin-1), control
// characters as blanks, within the line the editor keeps, changed where needed so that it neither
// sounds nor waits.
std::string NameComment(const std::string& name);
