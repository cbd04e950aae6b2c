#include "klavir.h"

#include <string>

#include "console.h"
#include "exit.h"
#include "keyboard.h"
#include "recording.h"
#include "speaker.h"

namespace {

constexpr int NotesPerOctave = 12;
constexpr int Octaves = 6;
constexpr uint32_t NoteMs = 250;
constexpr int NoteRow = 20;

const char* const NoteNames[NotesPerOctave] = {"C", "C#", "D", "D#", "E", "F",
                                               "F#", "G", "G#", "A", "A#", "B"};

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
    for (int note = 0; note < NotesPerOctave; ++note) {
        std::string row(10, ' ');
        std::string name = NoteNames[note];
        name.resize(10, ' ');
        row += name;
        for (int octave = 0; octave < Octaves; ++octave) {
            row += NoteKeyTable[octave * NotesPerOctave + note].Key;
            row += octave + 1 < Octaves ? "    " : "  ";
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

const std::array<NoteKey, 72> NoteKeyTable = {{
    {'Z', 45},   {'X', 71},   {'C', 75},   {'V', 80},   {'B', 84},   {'N', 90},
    {'M', 95},   {'A', 100},  {'S', 106},  {'D', 113},  {'F', 119},  {'G', 127},
    {'H', 134},  {'J', 142},  {'K', 150},  {'L', 159},  {'Q', 169},  {'W', 179},
    {'E', 190},  {'R', 201},  {'T', 213},  {'Y', 225},  {'U', 239},  {'I', 253},
    {'O', 268},  {'P', 284},  {'1', 301},  {'2', 319},  {'3', 338},  {'4', 358},
    {'5', 379},  {'6', 402},  {'7', 426},  {'8', 451},  {'9', 478},  {'0', 506},
    {'z', 536},  {'x', 568},  {'c', 602},  {'v', 638},  {'b', 676},  {'n', 716},
    {'m', 758},  {'a', 804},  {'s', 851},  {'d', 902},  {'f', 956},  {'g', 1012},
    {'h', 1071}, {'j', 1136}, {'k', 1204}, {'l', 1275}, {'q', 1351}, {'w', 1432},
    {'e', 1517}, {'r', 1607}, {'t', 1703}, {'y', 1804}, {'u', 1991}, {'i', 2025},
    {'o', 2145}, {'p', 2273}, {'!', 2408}, {'@', 2551}, {'#', 2703}, {'$', 2864},
    {'%', 3034}, {'^', 3215}, {'&', 3406}, {'*', 3608}, {'(', 3823}, {')', 4050},
}};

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
