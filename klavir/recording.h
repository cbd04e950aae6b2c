// The piano's recording (klavir --record): each note kept as it is played, a line on row 24 that
// says so, and the song written at every way the program ends, while the terminal is still its own.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

#include "klavir/song_recorder.h"

// No recording: the piano alone, as without --record.
void InitRecording();
// Before the program starts: the recording goes to path (see SongFilePath), as a file of the mode
// given, its first line dated.
void RequestRecording(const std::string& path, const RecordingDate& date, mode_t mode);
bool RecordingRequested();

// At the piano's start: the song afresh, its line on row 24, and its writing left as the ending
// procedure for a hang-up or a termination.
void BeginRecording();
// The note that the piano starts now.
void RecordPlayedNote(uint16_t hz);
// A note held from startMicros (program time) for lengthMicros, once it has ended (klavir --hold).
void RecordHeldNote(uint16_t hz, int64_t startMicros, int64_t lengthMicros);
// Writes the song the first time; every call gives whether it was written where it was asked to go.
bool FinishRecording();
// What became of the song, for stderr, once; empty afterwards and before the song is written.
std::string TakeRecordingNote();

// The editor loads this many lines of a song and no more.
constexpr int EditorSongLines = 750;
