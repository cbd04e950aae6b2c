// The program's own note table: the frequencies of the editor's panel and klavir's 72 keys, six
// octaves of C to B. Its A is 451 Hz, about 43 cents above A4 = 440 Hz; its lowest C and highest B
// are the lowest and highest tones a song may sound.
#pragma once

#include <array>
#include <cstdint>

#include "song_format/song_format.h"

constexpr int NoteTableOctaves = 6, NoteTableNotesPerOctave = 12;
// The MIDI key (C4 = 60) that the table's first note stands for: its A of 451 Hz is A4.
constexpr int NoteTableFirstKey = 36;

// Octave after octave, C to B within each.
inline constexpr std::array<uint16_t, NoteTableOctaves * NoteTableNotesPerOctave> NoteTableHz = {{
    45,   71,   75,   80,   84,   90,   95,   100,  106,  113,  119,  127,   //
    134,  142,  150,  159,  169,  179,  190,  201,  213,  225,  239,  253,   //
    268,  284,  301,  319,  338,  358,  379,  402,  426,  451,  478,  506,   //
    536,  568,  602,  638,  676,  716,  758,  804,  851,  902,  956,  1012,  //
    1071, 1136, 1204, 1275, 1351, 1432, 1517, 1607, 1703, 1804, 1991, 2025,  //
    2145, 2273, 2408, 2551, 2703, 2864, 3034, 3215, 3406, 3608, 3823, 4050,  //
}};
static_assert(NoteTableHz.front() == LowestToneHz && NoteTableHz.back() == HighestToneHz);

// The note names of an octave as the panel and the chart show them.
inline constexpr std::array<const char*, NoteTableNotesPerOctave> NoteTableNames = {
    {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}};
