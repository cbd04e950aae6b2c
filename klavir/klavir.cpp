#include "klavir/klavir.h"

#include <string>
#include <string_view>

#include "platform/hardware/console.h"
#include "platform/hardware/exit.h"
#include "platform/hardware/keyboard.h"
#include "song_format/note_table.h"
#include "klavir/recording.h"
#include "platform/hardware/speaker.h"

namespace {

constexpr uint32_t NoteMs = 250;
constexpr int NoteRow = 20;

struct PianoState {
    char LastKey = 0;
};

PianoState Piano;

void WriteLine(const std::string& text) {
    WriteText(text);
    WriteNewLine();
}

void DrawChart() {
    WriteLine("KLAVIR - Chat keyboard piano for VORTEL 2.7b  (a piano in your keys)");
    WriteNewLine();
    WriteLine("          Note      1    2    3    4    5    6");
    WriteLine("          ----      ---------------------------");
    for (int note = 0; note < NoteTableNotesPerOctave; ++note) {
        std::string row(10, ' ');
        std::string name = NoteTableNames[note];
        name.resize(10, ' ');
        row += name;
        for (int octave = 0; octave < NoteTableOctaves; ++octave) {
            row += NoteKeyTable[octave * NoteTableNotesPerOctave + note].Key;
            row += octave + 1 < NoteTableOctaves ? "    " : "  ";
        }
        WriteLine(row);
    }
    WriteNewLine();
    WriteLine("               Press the space bar to quit");
}

// A Ctrl-C ends the program at the read; a recording is written first, while the screen is ours.
uint8_t ReadPianoKey() {
    if (RecordingRequested()) {
        while (!KeyWaiting()) WaitForInput();
        if (BreakWaiting() && !FinishRecording()) {
            WriteText("^C");
            WriteNewLine();
            ExitProgram(1);
        }
    }
    return ReadRawKey();
}

}  // namespace

namespace {

// The keys of the chart, in the table's order.
constexpr std::string_view NoteKeys = "ZXCVBNMASDFGHJKLQWERTYUIOP1234567890zxcvbnmasdfghjklqwertyuiop!@#$%^&*()";

std::array<NoteKey, 72> KeysOfTheNoteTable() {
    static_assert(NoteKeys.size() == NoteTableHz.size());
    std::array<NoteKey, 72> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = {NoteKeys[i], NoteTableHz[i]};
    return keys;
}

}  // namespace

const std::array<NoteKey, 72> NoteKeyTable = KeysOfTheNoteTable();

void ShowAndPlayNote(uint16_t hz) {
    MoveCursor(1, NoteRow);
    ClearToLineEnd();
    WriteText("Last Note Hit: ");
    WriteText(std::string(1, Piano.LastKey));
    WriteText("  Hz value: ");
    WriteText(std::to_string(hz));
    StartTone(hz);
    DelayMs(NoteMs);
    StopTone();
}

void KlavirMain() {
    Piano = PianoState{};
    ClearScreen();
    DrawChart();
    if (RecordingRequested()) BeginRecording();
    for (;;) {
        Piano.LastKey = static_cast<char>(ReadPianoKey());
        for (const NoteKey& note : NoteKeyTable) {
            if (note.Key != Piano.LastKey) continue;
            if (RecordingRequested()) RecordPlayedNote(note.Hz);
            ShowAndPlayNote(note.Hz);
        }
        if (Piano.LastKey == ' ') break;
    }
    WriteNewLine();
    WriteNewLine();
    ExitProgram(RecordingRequested() && !FinishRecording() ? 1 : 0);
}
