/*
 * Keeps the one recording of a run: notes go to the song recorder, the status line is redrawn
 * after each, and the file is written once, whichever ending comes first. RequestRecording stores
 * path, date and mode; BeginRecording then starts the song and installs the ending and crash
 * procedures. FinishRecording does the writing and leaves a note behind for TakeRecordingNote. All
 * of them share a single module-wide state.
 */
#include "klavir/recording.h"

#include "platform/hardware/console.h"
#include "platform/hardware/exit.h"
#include "platform/hardware/machine.h"
#include "klavir/recording_file.h"
#include "platform/host/printable_text.h"
#include "platform/safe_files/safe_write.h"

namespace {

constexpr int RecordingRow = 24;
constexpr std::size_t LineWidth = 79;  // the last column would move the cursor on

struct RecordingState {
    bool Requested = false;
    std::string Path;
    RecordingDate Date;
    mode_t Mode = 0644;
    bool Finished = false;
    bool Written = false;
    std::string Note;
    std::vector<std::string> Unfinished;  // songs that earlier recordings there left when killed
};

RecordingState Recording;

// The name as the console shows it: CP437 would turn other bytes into other characters.
std::string ConsoleName(std::size_t room) {
    std::string name;
    for (const char c : Recording.Path) name += c >= 0x20 && c < 0x7F ? c : '?';
    // The end of the path is kept, as it holds the file name. With ": 12 notes" the room is 79 -
    // 10 - 10 = 59, so a longer path shows as "..." and its last 56 characters.
    if (name.size() > room) name = "..." + name.substr(name.size() - (room - 3));
    return name;
}

void ShowRecordingLine() {
    const int notes = RecordedNotes();
    const int lines = static_cast<int>(RecordedLines().size());
    std::string count = ": " + std::to_string(notes) + (notes == 1 ? " note" : " notes");
    if (lines > EditorSongLines)
        count += ", " + std::to_string(lines) + " lines (the editor loads " + std::to_string(EditorSongLines) + ")";
    const std::string lead = "Recording ";
    // The cursor is put back afterwards, so the piano's own output goes on where it was.
    const int column = CursorColumn();
    const int row = CursorRow();
    MoveCursor(1, RecordingRow);
    ClearToLineEnd();
    WriteText(lead + ConsoleName(LineWidth - lead.size() - count.size()) + count);
    MoveCursor(column, row);
}

// Runs in a crash signal's handler: it only reads the lines.
bool WriteRecordedLines(int fd) {
    // RecordedSongText would build a string, and a signal handler must not allocate, so the stored
    // lines go out one by one.
    for (const std::string& line : RecordedLines())
        if (WriteAll(fd, line.data(), line.size()) != 0 || WriteAll(fd, "\r\n", 2) != 0) return false;
    return true;
}

const char* KeepRecordingAfterCrash() { return KeepSongAfterCrash(WriteRecordedLines); }

std::string WriteAtTheEnd() {
    FinishRecording();
    // Taking the note empties it, so a later call finds nothing and the song's fate is not told
    // twice.
    return TakeRecordingNote();
}

}  // namespace

void InitRecording() { Recording = RecordingState{}; }

void RequestRecording(const std::string& path, const RecordingDate& date, mode_t mode) {
    Recording = RecordingState{};
    Recording.Requested = true;
    Recording.Path = path;
    Recording.Date = date;
    Recording.Mode = mode;
    // Looked up before this run writes its song, so its own temporary cannot be among them.
    Recording.Unfinished = UnfinishedRecordings(path);
}

bool RecordingRequested() { return Recording.Requested; }

void BeginRecording() {
    StartSongRecording(Recording.Date);
    Recording.Finished = false;
    Recording.Note.clear();
    ShowRecordingLine();
    SetEndingProcedure(WriteAtTheEnd);
    // The places must be ready before the crash procedure is set, since the handler relies on what
    // is worked out here.
    PrepareSongCrashCopy(Recording.Path, Recording.Mode);
    SetCrashProcedure(KeepRecordingAfterCrash);
}

void RecordPlayedNote(uint16_t hz) {
    RecordNote(hz, ProgramTimeMicros());
    ShowRecordingLine();
}

void RecordHeldNote(uint16_t hz, int64_t startMicros, int64_t lengthMicros) {
    RecordNote(hz, startMicros, lengthMicros);
    ShowRecordingLine();
}

bool FinishRecording() {
    if (!Recording.Finished) {
        // Set before the write, so a call that arrives during it does not start another.
        Recording.Finished = true;
        SetCrashProcedure(nullptr);
        const SongFileOutcome outcome = WriteSongFile(Recording.Path, RecordedSongText(), Recording.Mode);
        Recording.Written = outcome.Written;
        Recording.Note = outcome.Note;
        for (const std::string& left : Recording.Unfinished)
            Recording.Note += "; a recording cut short before left its song in " + PrintableText(left);
    }
    return Recording.Written;
}

std::string TakeRecordingNote() {
    std::string note;
    note.swap(Recording.Note);
    return note;
}
