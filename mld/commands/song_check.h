// `mld check`: the lines of a song that do nothing though they look meant to sound or wait, the
// lines that do more than their verb says, and the song's playing time. Every judgement comes from
// the interpreter's own reading of the line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mld/mld_result.h"
#include "text/short_string.h"

struct LineFinding {
    int LineNumber = 0;  // from 1
    String255 Text;
    std::string Reason;
};

struct SongCheck {
    std::vector<LineFinding> Findings;
    int64_t PlayingHundredths = 0;
};

// Why the line is worth a look; empty when it does what it seems to (or is plain text).
std::string LineProblem(const String255& line);
// Whether the line's first word is TONE or WAIT (in any case), with a number or nothing after it:
// meant to sound or wait, whether or not it does. "Tone: a poem" and "Waiting" are not.
bool StartsWithVerb(const String255& line);
// How long the line plays, in hundredths of a second.
int64_t LineHundredths(const String255& line);
// The song read to its end; fails when it cannot be opened.
MldResult<SongCheck> CheckSong(const std::string& songPath);

// "M:SS.hh", or "H:MM:SS.hh" from an hour on.
std::string PlayingTimeText(int64_t hundredths);
// A line as it can go to a terminal: its characters in the locale's encoding, a backslash doubled,
// a control character or one the locale cannot show as \xNN of its byte.
std::string PrintableLine(const String255& line);
