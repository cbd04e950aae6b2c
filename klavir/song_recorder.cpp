#include "klavir/song_recorder.h"

#include <cstdio>

#include "song_format/song_format.h"
#include "song_format/song_line_writer.h"

namespace {

struct RecorderState {
    SongLineWriter Song;
    int Notes = 0;
    int64_t LastNoteEnd = 0;
    // The song's length so far, every note and pause played: exact, so each line takes what is due
    // of the whole and the song never drifts from what was played by more than half a hundredth.
    int64_t SongMicros = 0;
};

RecorderState Recorder;

std::string DateComment(const RecordingDate& date) {
    char text[48];
    std::snprintf(text, sizeof text, "%cklavir %04d-%02d-%02d %02d:%02d", CommentMark, date.Year % 10000,
                  date.Month % 100, date.Day % 100, date.Hour % 100, date.Minute % 100);
    return text;
}

// One division of the exact whole: a half hundredth rounds up as it would in whole numbers.
double SongHundredths() {
    return static_cast<double>(Recorder.SongMicros) / static_cast<double>(MicrosPerHundredth);
}

}  // namespace

void StartSongRecording(const RecordingDate& date) {
    Recorder = RecorderState{};
    Recorder.Song.Lines.push_back(DateComment(date));
}

void RecordNote(uint16_t hz, int64_t startMicros, int64_t lengthMicros) {
    // The time before the first note is not part of the song.
    if (Recorder.Notes > 0 && startMicros > Recorder.LastNoteEnd) {
        Recorder.SongMicros += startMicros - Recorder.LastNoteEnd;
        WritePause(Recorder.Song, SongHundredths());
    }
    Recorder.SongMicros += lengthMicros;
    WriteTone(Recorder.Song, hz, SongHundredths());
    ++Recorder.Notes;
    Recorder.LastNoteEnd = startMicros + lengthMicros;
}

int RecordedNotes() { return Recorder.Notes; }

const std::vector<std::string>& RecordedLines() { return Recorder.Song.Lines; }

std::string RecordedSongText() {
    std::string text;
    for (const std::string& line : Recorder.Song.Lines) text += line + "\r\n";
    return text;
}
