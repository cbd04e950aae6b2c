#include "platform/hardware/keyboard.h"

#include <array>

#include "platform/hardware/console.h"
#include "platform/hardware/exit.h"
#include "platform/hardware/machine.h"
#include "platform/hardware/pointer.h"
#include "platform/hardware/video.h"

namespace {

constexpr uint8_t CtrlC = 3;

struct Keystroke {
    uint8_t Character;
    uint8_t ScanCode;
};

struct KeyboardState {
    std::array<Keystroke, KeyboardBufferSize> Buffer{};
    int Head = 0;
    int Count = 0;
    bool ScanCodePending = false;
    uint8_t PendingScanCode = 0;
    bool BreakCheckOn = true;
    bool BreakPending = false;
    uint32_t EventsTaken = 0;
};

KeyboardState Keyboard;

void Push(uint8_t character, uint8_t scanCode) {
    // A flood beyond the buffer is dropped rather than allowed to eat memory.
    if (Keyboard.Count == KeyboardBufferSize) return;
    Keyboard.Buffer[(Keyboard.Head + Keyboard.Count) % KeyboardBufferSize] = {character, scanCode};
    ++Keyboard.Count;
}

Keystroke Pop() {
    const Keystroke key = Keyboard.Buffer[Keyboard.Head];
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
        ++Keyboard.EventsTaken;
        if (event.What != InputEvent::Kind::Key) {
            ApplyPointerEvent(event);
        } else if (event.Character == CtrlC && Keyboard.BreakCheckOn) {
            Keyboard.BreakPending = true;
        } else {
            Push(event.Character, event.ScanCode);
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

bool KeyWaiting() {
    PumpInput();
    return Keyboard.ScanCodePending || Keyboard.Count > 0 || Keyboard.BreakPending;
}

uint8_t ReadRawKey() {
    if (Keyboard.ScanCodePending) {
        Keyboard.ScanCodePending = false;
        return Keyboard.PendingScanCode;
    }
    PumpInput();
    for (;;) {
        if (Keyboard.BreakPending && Keyboard.BreakCheckOn) Break();
        if (Keyboard.Count > 0) break;
        WaitForInput();
    }
    const Keystroke key = Pop();
    if (key.Character == 0) {
        Keyboard.ScanCodePending = true;
        Keyboard.PendingScanCode = key.ScanCode;
    }
    return key.Character;
}

void SetBreakCheck(bool enabled) {
    Keyboard.BreakCheckOn = enabled;
    // A Ctrl-C noticed while the check was on is an ordinary key once it is off.
    if (!enabled && Keyboard.BreakPending) {
        Keyboard.BreakPending = false;
        Push(CtrlC, 46);
    }
}

bool BreakWaiting() { return Keyboard.BreakPending && Keyboard.BreakCheckOn && !Keyboard.ScanCodePending; }
