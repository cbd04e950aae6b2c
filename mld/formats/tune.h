// A single-voice tune as read from a published format: what sounds, how high and for how long,
// exactly, before anything is rounded for a chat song.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct TuneEvent {
    double Hz = 0;          // exact: a note equal-tempered, a frequency as given; 0 for silence
    double Hundredths = 0;  // exact length in hundredths of a second
    std::string Note;       // the note as written, for warnings
    int Line = 0;           // where it stands in the input, from 1
    int Column = 0;
    long ByteOffset = -1;   // a binary format's place, in place of line and column
    std::string Comment{};  // text the tune shows here: a comment line, no sound and no time
    // Not struck: a lower note held through a chord, heard again when the higher ones ended.
    bool Resumed = false;
};

struct Tune {
    std::string Name;  // as the input holds it: UTF-8 or Latin-1; the song gets it in code page 437
    std::vector<TuneEvent> Events;
};

// Why a tune could not be read, or what of it was left out or changed, and where.
struct TuneError {
    int Line = 0;
    int Column = 0;
    std::string Message;
    long ByteOffset = -1;  // as in TuneEvent
    // A warning's kind as the one line that says several of them puts it, after their count: "notes
    // shorter than half a hundredth of a second left out". Empty: each is said on its own.
    std::string Summary = {};
};

// What the command line chose within an input that holds several voices (a MIDI file).
struct TuneChoice {
    std::optional<int> Track;    // from 1
    std::optional<int> Channel;  // 1 to 16
};

// One tune of an input as its format's reader found it: read, or why not.
struct TuneRead {
    Tune Found;
    std::optional<TuneError> Error;
    std::vector<TuneError> Warnings;  // parts left out of a tune that was read
};

// Semitones of the note letters C, D, E, F, G, A, B (upper case) above C; -1 for any other.
int SemitoneAboveC(char upperLetter);

// The equal-tempered frequency so many semitones above (or below) A at 440 Hz.
double SemitonesFromA440(int semitones);
// A MIDI key's note name and octave, C4 for key 60.
std::string KeyName(int key);
// The name of the key's note within its octave: "C#" for keys 1, 13, 25, ...
std::string NoteNameInOctave(int key);
