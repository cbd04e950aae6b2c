// What is played on the piano written down as a chat song: a TONE line for each note and a WAIT
// line for each pause before the next one, timed by program time. Pure: it only builds lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// When a recording began, for its first line.
struct RecordingDate {
    int Year = 0;
    int Month = 0;   // 1 to 12
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
};

// The note as the piano plays it: a quarter of a second, 25 hundredths in a TONE line.
constexpr int64_t RecordedNoteMicros = 250000;

// Starts a song afresh: its only line the comment naming klavir and the date.
void StartSongRecording(const RecordingDate& date);
// A note begun at startMicros (program time), of lengthMicros (klavir --hold: as long as its key
// was held). The pause since the end of the note before, if any, becomes WAIT lines first; notes
// and pauses are rounded to hundredths with the rounding carried from line to line.
void RecordNote(uint16_t hz, int64_t startMicros, int64_t lengthMicros = RecordedNoteMicros);

int RecordedNotes();
const std::vector<std::string>& RecordedLines();
// The lines as the song file holds them, each ended by CR LF.
std::string RecordedSongText();
