// The keyboard piano: 72 keys over six octaves, each note a quarter of a second, or with held
// notes (klavir --hold) as long as its key is held where the terminal tells releases.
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

// Before the program starts: notes last as long as their keys are held (see held_keys.h).
void RequestHeldNotes(bool hold);

// The program: draws the chart and plays keys until the space bar; with a recording requested
// (recording.h), also writes them down as a song.
void KlavirMain();
