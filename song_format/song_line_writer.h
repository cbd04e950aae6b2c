// TONE and WAIT lines for sounds and pauses given by where each ends, exactly, in hundredths of a
// second from the song's start. Each line gets what is due of the whole, rounded, less what was
// written before it: the rounding is carried, so no boundary drifts from its exact time by more than
// half a hundredth. Pauses in a row make one wait, written before the next tone or at the finish; a
// length longer than its verb allows goes on in the lines after it, as one sound.
//
// The speaker sounds TONE lines of one frequency in a row as one tone. With StrikeRepeatsAgain, a
// tone that follows one of the same frequency without a pause is heard again: the one before gives
// up its last hundredth to a WAIT 1, so every onset keeps its time; a tone of one hundredth keeps it,
// and the next one starts a hundredth later and ends where it would (one of a hundredth too keeps
// its hundredth: the lines then run late until the next lines take it back).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SongLineWriter {
    std::vector<std::string> Lines;  // without line ends; a caller may add its comments
    bool StrikeRepeatsAgain = false;
    int64_t WrittenEnd = 0;          // hundredths: the lines and the pending pause add up to it
    int64_t PendingPause = 0;
    int64_t Late = 0;                // hundredths the lines run past WrittenEnd, taken back by the next
    // The tone the lines end with, if nothing came after it: its frequency (0 for none), its whole
    // length and the index of its last line.
    int LastToneHz = 0;
    int64_t LastToneLength = 0;
    std::size_t LastToneLine = 0;
};

// The hundredths the tone got: 0 when it ends within half a hundredth of where the lines stand, and
// then it gets no line.
int64_t WriteTone(SongLineWriter& writer, int hz, double exactEnd);
void WritePause(SongLineWriter& writer, double exactEnd);
// The pause still pending, as WAIT lines.
void FinishSongLines(SongLineWriter& writer);
