#include "klavir/klavir.h"

#include <string>
#include <string_view>

#include "klavir/held_keys.h"
#include "klavir/recording.h"
#include "platform/hardware/console.h"
#include "platform/hardware/exit.h"
#include "platform/hardware/keyboard.h"
#include "platform/hardware/machine.h"
#include "platform/hardware/speaker.h"
#include "song_format/note_table.h"

namespace {

constexpr uint32_t NoteMs = 250;
constexpr int NoteRow = 20;

// The note that sounds while its key is held (--hold).
struct SoundingNote {
    bool On = false;
    uint32_t Press = 0;
    uint16_t Hz = 0;
    int64_t SinceMicros = 0;
};

struct PianoState {
    char LastKey = 0;
    HeldKeys Held;
    SoundingNote Sounding;
};

PianoState Piano;
bool HoldingNotes = false;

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
void WriteRecordingBeforeTheBreak() {
    if (BreakWaiting() && RecordingRequested() && !FinishRecording()) {
        WriteText("^C");
        WriteNewLine();
        ExitProgram(1);
    }
}

uint8_t ReadPianoKey() {
    if (RecordingRequested()) {
        while (!KeyWaiting()) WaitForInput();
        WriteRecordingBeforeTheBreak();
    }
    return ReadRawKey();
}

const NoteKey* NoteOfKey(char key) {
    for (const NoteKey& note : NoteKeyTable) {
        if (note.Key == key) return &note;
    }
    return nullptr;
}

void ShowNote(char key, uint16_t hz) {
    MoveCursor(1, NoteRow);
    ClearToLineEnd();
    WriteText("Last Note Hit: ");
    WriteText(std::string(1, key));
    WriteText("  Hz value: ");
    WriteText(std::to_string(hz));
}

// The speaker follows the key that sounds: a note ends (and is recorded) when another key takes
// over, even the same key pressed again, or when nothing sounds any more.
void FollowHeldKeys() {
    const HeldKey* key = SoundingKey(Piano.Held);
    SoundingNote& sounding = Piano.Sounding;
    if (key == nullptr ? !sounding.On : sounding.On && key->Press == sounding.Press) return;
    const int64_t now = ProgramTimeMicros();
    if (sounding.On && RecordingRequested())
        RecordHeldNote(sounding.Hz, sounding.SinceMicros, now - sounding.SinceMicros);
    if (key == nullptr) {
        StopTone();
        sounding = SoundingNote{};
        return;
    }
    Piano.LastKey = key->Key;
    ShowNote(key->Key, key->Hz);
    StartTone(key->Hz);
    sounding = {true, key->Press, key->Hz, now};
}

// A hang-up or a termination while a key is held: the note so far belongs to the song.
std::string WriteHeldNotesAtTheEnd() {
    CatchUpWithHostClock();
    ForgetHeldKeys(Piano.Held);
    FollowHeldKeys();
    FinishRecording();
    return TakeRecordingNote();
}

// False for the space bar, which ends the piano.
bool TakeKeyEvent(const KeyEvent& event) {
    const int64_t now = ProgramTimeMicros();
    switch (event.What) {
    case KeyEvent::Kind::Release: ReleaseHeldKey(Piano.Held, event.MakeCode, now); break;
    case KeyEvent::Kind::FocusLost: ForgetHeldKeys(Piano.Held); break;
    case KeyEvent::Kind::Press: {
        // A key without a character plays its scan code as one, as ReadRawKey gives the two.
        const char key = static_cast<char>(event.Character != 0 ? event.Character : event.ScanCode);
        if (key == ' ') return false;
        const NoteKey* note = NoteOfKey(key);
        if (note == nullptr) {
            NoteOtherKeyEvent(Piano.Held, now);
            break;
        }
        // A key the PC does not know could not be matched with its release.
        const bool releaseFollows = event.ReleaseFollows && event.MakeCode != 0;
        PressHeldKey(Piano.Held, {event.MakeCode, key, note->Hz, releaseFollows, 0}, now);
        break;
    }
    }
    return true;
}

void PlayHeldNotes() {
    SetKeyReleaseReports(true);
    if (RecordingRequested()) SetEndingProcedure(WriteHeldNotesAtTheEnd);
    for (;;) {
        if (BreakWaiting()) {
            ForgetHeldKeys(Piano.Held);
            FollowHeldKeys();
            WriteRecordingBeforeTheBreak();
        }
        KeyEvent event;
        if (ReadKeyEvent(event, HeldKeysDeadline(Piano.Held))) {
            if (!TakeKeyEvent(event)) break;
        } else if (!BreakWaiting()) {
            ReachHeldKeysDeadline(Piano.Held, ProgramTimeMicros());
        }
        FollowHeldKeys();
    }
    ForgetHeldKeys(Piano.Held);
    FollowHeldKeys();
}

void PlayNotes() {
    for (;;) {
        Piano.LastKey = static_cast<char>(ReadPianoKey());
        if (const NoteKey* note = NoteOfKey(Piano.LastKey)) {
            if (RecordingRequested()) RecordPlayedNote(note->Hz);
            ShowAndPlayNote(note->Hz);
        }
        if (Piano.LastKey == ' ') break;
    }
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

void RequestHeldNotes(bool hold) { HoldingNotes = hold; }

void ShowAndPlayNote(uint16_t hz) {
    ShowNote(Piano.LastKey, hz);
    StartTone(hz);
    DelayMs(NoteMs);
    StopTone();
}

void KlavirMain() {
    Piano = PianoState{};
    ClearScreen();
    DrawChart();
    if (RecordingRequested()) BeginRecording();
    if (HoldingNotes) {
        PlayHeldNotes();
    } else {
        PlayNotes();
    }
    WriteNewLine();
    WriteNewLine();
    ExitProgram(RecordingRequested() && !FinishRecording() ? 1 : 0);
}
