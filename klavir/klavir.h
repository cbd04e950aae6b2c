// The keyboard piano: 72 keys over six octaves, each note a quarter of a second.
#pragma once

#include <array>
#include <cstdint>

struct NoteKey {
    char Key;
    uint16_t Hz;
};

// Octave after octave, C to B within each.
extern const std::array<NoteKey, 72> NoteKeyTable;

// Shows the last key and its frequency on row 20 and sounds the note.
void ShowAndPlayNote(uint16_t hz);

// The program: draws the chart and plays keys until the space bar; with a recording requested
// (recording.h), also writes them down as a song.
void KlavirMain();
