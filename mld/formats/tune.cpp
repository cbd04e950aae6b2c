/*
 * Keys count semitones, so the remainder by twelve picks the note name and the quotient, less one,
 * the octave: key 61 gives "C#" and 4.
 */
#include "mld/formats/tune.h"

#include <cmath>

#include "song_format/note_table.h"

double SemitonesFromA440(int semitones) { return 440.0 * std::pow(2.0, semitones / 12.0); }

// The key must be 0 or more, since a negative remainder would become a huge index.
std::string NoteNameInOctave(int key) { return NoteTableNames[static_cast<std::size_t>(key % 12)]; }

std::string KeyName(int key) { return NoteNameInOctave(key) + std::to_string(key / 12 - 1); }

int SemitoneAboveC(char upperLetter) {
    switch (upperLetter) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: return -1;
    }
}
