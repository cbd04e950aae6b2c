// The chat song interpreter: comments shown, TONE lines sounded, WAIT lines kept silent, a dot for
// every sound and pause, and a stop as soon as a key waits after one of them. The format's verbs
// and limits are song_format's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos/files.h"
#include "song_format/song_format.h"
#include "text/short_string.h"

struct InterpreterState {
    bool PlayAborted = false;
    String255 CurrentLine;
    // Told each comment's text (after the ';') as the player shows it: for a player without a screen.
    std::function<void(std::string_view text)> CommentReached;
};

extern InterpreterState Interpreter;

// A number as a song line writes it: blanks, a sign, decimal digits or "$" and hex digits.
struct SongNumber {
    int16_t Value = 0;
    bool OutOfRange = false;  // did not fit 16 bits: no range accepts it
    bool Readable = false;    // at least one digit was read; otherwise the value is 0
};

SongNumber ParseNumber(std::string_view text);

// How the player reads a line, step by step, for the player itself and for anything that explains
// what a line does.
struct ToneReading {
    bool VerbFound = false;       // the upper-cased line holds TONE somewhere
    std::string Rest;             // from the 5th character, leading blanks removed
    std::string FrequencyField;   // Rest before its first blank; empty when Rest has none
    std::string DurationField;    // the remainder with every blank removed
    SongNumber Frequency;
    SongNumber Hundredths;
    bool Sounds = false;          // found, and both numbers in range
};
struct WaitReading {
    bool VerbFound = false;
    std::string Rest;
    SongNumber Hundredths;
    bool Waits = false;
};

bool IsCommentLine(const String255& line);
ToneReading ReadToneLine(const String255& line);
WaitReading ReadWaitLine(const String255& line);
// The sound or the pause of a line read above, when it makes one; true when it was made.
bool SoundTone(const ToneReading& tone);
bool KeepWait(const WaitReading& wait);
// Plays the opened file from its current line to the end or to an abort, and closes it.
void PlaySongLines(TextFile& song);
