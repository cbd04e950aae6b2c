// Board tone files (.ton): one command a line, its first word deciding (in any case, one letter
// enough): Time N (the unit in ms), Rest N, Stacato N (a sound-off of N ms at the end of each
// note), Octave N|+N|-N, Pitch F|+F|-F (C of octave 5, 523.50 Hz at first), Visual TEXT, Quit;
// a tone line is a note letter (lower case natural, upper case sharp, an optional octave digit)
// or a frequency, then its length in units. A line that begins with neither a letter nor a digit
// is a comment, and so is what follows a command's numbers. A file is one tune.
#pragma once

#include <string_view>
#include <vector>

#include "mld/formats/tune.h"

// True when every command line is a word of the format, blanks and a number (or Visual's text),
// one of them a tone, and one of them a word of letters or a frequency and its length alone: lines
// of three numbers or more are boot-loader tunes.
bool RecognisesTon(std::string_view input);
std::vector<TuneRead> ReadTonTunes(std::string_view input, const TuneChoice&);
