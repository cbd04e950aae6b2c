/*
 * Turns host input into a ring buffer of key events, which ReadRawKey reads as characters and scan
 * codes and ReadKeyEvent as whole events. PumpInput is the one place that takes events from the
 * host; mouse events go on to the pointer. With the break check on, a Ctrl-C is not buffered but
 * sets BreakPending, and the readers act on that flag. Waiting shows the screen first, then
 * sleeps, moves program time up to the host clock and pumps.
 */
#include "platform/hardware/keyboard.h"

#include <array>

#include "platform/hardware/console.h"
#include "platform/hardware/exit.h"
#include "platform/hardware/machine.h"
#include "platform/hardware/pointer.h"
#include "platform/hardware/video.h"

namespace {

constexpr uint8_t CtrlC = 3;

struct KeyboardState {
    std::array<KeyEvent, KeyboardBufferSize> Buffer{};
    int Head = 0;
    int Count = 0;
    bool ScanCodePending = false;
    uint8_t PendingScanCode = 0;
    bool BreakCheckOn = true;
    bool BreakPending = false;
    bool ReleaseReports = false;
    uint32_t EventsTaken = 0;
};

KeyboardState Keyboard;

void Push(const KeyEvent& event) {
    // A flood beyond the buffer is dropped rather than allowed to eat memory.
    if (Keyboard.Count == KeyboardBufferSize) return;
    // The tail is derived from Head and Count: with Head 4090 and Count 10 the event goes to slot
    // 4100 % 4096 = 4.
    Keyboard.Buffer[(Keyboard.Head + Keyboard.Count) % KeyboardBufferSize] = event;
    ++Keyboard.Count;
}

// Releases and focus reports, kept only for a reader of key events.
void PushReport(KeyEvent::Kind kind, uint8_t makeCode) {
    // Dropping reports here keeps them from using up buffer space when nobody reads key events.
    if (!Keyboard.ReleaseReports) return;
    KeyEvent event;
    event.What = kind;
    event.MakeCode = makeCode;
    Push(event);
}

bool IsKeystroke(const KeyEvent& key) { return key.What == KeyEvent::Kind::Press; }

KeyEvent Pop() {
    const KeyEvent key = Keyboard.Buffer[Keyboard.Head];
    Keyboard.Head = (Keyboard.Head + 1) % KeyboardBufferSize;
    --Keyboard.Count;
    return key;
}

[[noreturn]] void Break() {
    Keyboard.Count = 0;
    Keyboard.ScanCodePending = false;
    Keyboard.BreakPending = false;
    WriteText("^C");
    WriteNewLine();
    ExitProgram(255);
}

}  // namespace

void ResetKeyboard() {
    Keyboard = KeyboardState{};
    ResetPointer();
}

void PumpInput() {
    Host& host = CurrentHost();
    InputEvent event;
    while (host.TakeInput(event)) {
        // Counts each event taken, even one that is then dropped, so a poller sees that something
        // arrived.
        ++Keyboard.EventsTaken;
        if (event.What == InputEvent::Kind::KeyRelease) {
            PushReport(KeyEvent::Kind::Release, event.MakeCode);
        } else if (event.What == InputEvent::Kind::FocusLost) {
            PushReport(KeyEvent::Kind::FocusLost, 0);
        } else if (event.What != InputEvent::Kind::Key) {
            ApplyPointerEvent(event);
        } else if (event.Character == CtrlC && Keyboard.BreakCheckOn) {
            Keyboard.BreakPending = true;
        } else {
            KeyEvent key;
            key.Character = event.Character;
            key.ScanCode = event.ScanCode;
            key.MakeCode = event.MakeCode;
            key.Repeat = event.Repeat;
            key.ReleaseFollows = event.ReleaseFollows;
            Push(key);
        }
    }
}

uint32_t InputEventsTaken() { return Keyboard.EventsTaken; }

void WaitForInput() {
    PresentScreen();
    CurrentHost().WaitForInput();
    CatchUpWithHostClock();
    PumpInput();
}

namespace {

// As WaitForInput, but program time goes no further than the deadline when nothing came.
void WaitForInputUntil(int64_t deadlineMicros) {
    PresentScreen();
    // Remembered before the sleep, to tell an arrival from a wait that ran out.
    const uint32_t taken = Keyboard.EventsTaken;
    CurrentHost().WaitForInputUntil(deadlineMicros);
    CatchUpWithHostClock();
    PumpInput();
    // Without an arrival, the time still lacking is added: at 4800 with a deadline of 5000,
    // program time moves on by 200. ReadKeyEvent then finds the deadline reached.
    if (Keyboard.EventsTaken == taken && ProgramTimeMicros() < deadlineMicros)
        AdvanceProgramTime(deadlineMicros - ProgramTimeMicros());
}

}  // namespace

bool KeyWaiting() {
    PumpInput();
    return Keyboard.ScanCodePending || Keyboard.Count > 0 || Keyboard.BreakPending;
}

uint8_t ReadRawKey() {
    // The second half of an extended key comes before anything else, even a waiting Ctrl-C, so
    // that the pair is not torn apart.
    if (Keyboard.ScanCodePending) {
        Keyboard.ScanCodePending = false;
        return Keyboard.PendingScanCode;
    }
    PumpInput();
    for (;;) {
        // A reader of keystrokes sees no release and no focus report.
        while (Keyboard.Count > 0 && !IsKeystroke(Keyboard.Buffer[Keyboard.Head])) Pop();
        // Tested before the buffer, so a Ctrl-C overtakes keys typed ahead of it and they are
        // lost.
        if (Keyboard.BreakPending && Keyboard.BreakCheckOn) Break();
        if (Keyboard.Count > 0) break;
        WaitForInput();
    }
    const KeyEvent key = Pop();
    if (key.Character == 0) {
        // Character 0 announces an extended key; its scan code is kept for the next call, as the
        // event has already left the buffer.
        Keyboard.ScanCodePending = true;
        Keyboard.PendingScanCode = key.ScanCode;
    }
    return key.Character;
}

void SetKeyReleaseReports(bool enabled) { Keyboard.ReleaseReports = enabled; }

bool ReadKeyEvent(KeyEvent& event, int64_t deadlineMicros) {
    // Must stand before PumpInput: just a Ctrl-C noticed before this call ends the program here,
    // while one pumped below makes the call return false.
    if (Keyboard.BreakPending && Keyboard.BreakCheckOn) Break();
    PumpInput();
    while (Keyboard.Count == 0) {
        // Reached with an empty buffer, so events already waiting are delivered before the break
        // is reported.
        if (Keyboard.BreakPending && Keyboard.BreakCheckOn) return false;
        if (deadlineMicros < 0) {
            WaitForInput();
        } else {
            if (ProgramTimeMicros() >= deadlineMicros) return false;
            WaitForInputUntil(deadlineMicros);
        }
    }
    event = Pop();
    return true;
}

void SetBreakCheck(bool enabled) {
    Keyboard.BreakCheckOn = enabled;
    // A Ctrl-C noticed while the check was on is an ordinary key once it is off.
    if (!enabled && Keyboard.BreakPending) {
        Keyboard.BreakPending = false;
        KeyEvent key;
        key.Character = CtrlC;
        key.ScanCode = key.MakeCode = 46;
        // Goes to the tail, behind keys already buffered, with the scan code of the C key; a full
        // buffer drops it.
        Push(key);
    }
}

// While a scan code is pending the next ReadRawKey returns that and does not break, hence the last
// condition.
bool BreakWaiting() { return Keyboard.BreakPending && Keyboard.BreakCheckOn && !Keyboard.ScanCodePending; }
