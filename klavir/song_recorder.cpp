#include "klavir/song_recorder.h"

#include <cstdio>

namespace {

constexpr int64_t MicrosPerHundredth = 10000;

struct RecorderState {
    std::vector<std::string> Lines;
    int Notes = 0;
    int64_t LastNoteEnd = 0;
    // Every pause played and every hundredth written so far: each WAIT takes what is due of the
    // whole, so the song never drifts from what was played by more than half a hundredth.
    int64_t PausedMicros = 0;
    int64_t WrittenHundredths = 0;
};

RecorderState Recorder;

std::string DateComment(const RecordingDate& date) {
    char text[48];
    std::snprintf(text, sizeof text, ";klavir %04d-%02d-%02d %02d:%02d", date.Year % 10000, date.Month % 100,
                  date.Day % 100, date.Hour % 100, date.Minute % 100);
    return text;
}

void WritePause(int64_t pauseMicros) {
    Recorder.PausedMicros += pauseMicros;
    const int64_t due = (Recorder.PausedMicros + MicrosPerHundredth / 2) / MicrosPerHundredth;
    for (int64_t left = due - Recorder.WrittenHundredths; left > 0;) {
        const int64_t wait = left < LongestWait ? left : LongestWait;
        Recorder.Lines.push_back("WAIT " + std::to_string(wait));
        left -= wait;
    }
    Recorder.WrittenHundredths = due;
}

}  // namespace

void StartSongRecording(const RecordingDate& date) {
    Recorder = RecorderState{};
    Recorder.Lines.push_back(DateComment(date));
}

void RecordNote(uint16_t hz, int64_t startMicros) {
    // The time before the first note is not part of the song.
    if (Recorder.Notes > 0 && startMicros > Recorder.LastNoteEnd) WritePause(startMicros - Recorder.LastNoteEnd);
    Recorder.Lines.push_back("TONE " + std::to_string(hz) + " " + std::to_string(RecordedNoteMicros / MicrosPerHundredth));
    ++Recorder.Notes;
    Recorder.LastNoteEnd = startMicros + RecordedNoteMicros;
}

int RecordedNotes() { return Recorder.Notes; }

const std::vector<std::string>& RecordedLines() { return Recorder.Lines; }

std::string RecordedSongText() {
    std::string text;
    for (const std::string& line : Recorder.Lines) text += line + "\r\n";
    return text;
}
