#include "toolkit/key_reader.h"

#include "platform/hardware/keyboard.h"
#include "platform/dos/mouse_driver.h"
#include "platform/hardware/speaker.h"

KeyReaderState KeyReader;

namespace {

constexpr int ParkColumn = 40;
constexpr int ParkRow = 13;
constexpr uint32_t ButtonPauseMs = 200;

void NoIdle() {}
void NoAfterKey(uint8_t&) {}

bool DetectMouse() {
    if (!MouseServiceInstalled()) return false;
    Registers r;
    r.AX = 0;
    MouseDriver(r);
    return r.AX != 0;
}

void PlaceMouse(int column, int row) {
    Registers r;
    r.AX = 4;
    r.CX = static_cast<uint16_t>(8 * column - 1);
    r.DX = static_cast<uint16_t>(8 * row - 1);
    MouseDriver(r);
}

struct MouseReading {
    int Buttons;  // 0 none, 1 left only, 2 right only, 3 both
    int16_t Column;  // from 0
    int16_t Row;     // from 0
};

MouseReading ReadMouse() {
    Registers r;
    r.AX = 3;
    MouseDriver(r);
    const bool left = r.BX & 1;
    const bool right = r.BX & 2;
    return {(left ? 1 : 0) | (right ? 2 : 0), static_cast<int16_t>(r.CX >> 3),
            static_cast<int16_t>(r.DX >> 3)};
}

bool CountButtonPresses(uint16_t button) {
    Registers r;
    r.AX = 5;
    r.BX = button;
    MouseDriver(r);
    return r.BX > 0;
}

// The click: 5 ms of 50 Hz, a quarter of its period, is one push of the speaker rather than a tone.
// The 1000 Hz before it is meant: it starts the speaker and is replaced at once, lasting no time.
void SoundKeyClick() {
    if (!KeyReader.KeyClick) return;
    StartTone(1000);
    StartTone(50);
    DelayMs(5);
    StopTone();
}

// One look at the mouse: a button (after its pause, with its presses drained), replaced by a
// movement beyond a threshold. 0 when the mouse says nothing.
uint8_t MouseCode() {
    uint8_t code = 0;
    const MouseReading mouse = ReadMouse();
    if (mouse.Buttons == 1 || mouse.Buttons == 2) {
        const uint16_t button = mouse.Buttons == 1 ? 0 : 1;
        code = mouse.Buttons == 1 ? KeyCode::LeftButton : KeyCode::RightButton;
        DelayMs(ButtonPauseMs);
        while (CountButtonPresses(button)) {
        }
    }
    if (mouse.Row - ParkRow > KeyReader.MouseRowThreshold)
        code = KeyCode::MouseDown;
    else if (ParkRow - mouse.Row > KeyReader.MouseRowThreshold)
        code = KeyCode::MouseUp;
    else if (mouse.Column - ParkColumn > KeyReader.MouseColumnThreshold)
        code = KeyCode::MouseRight;
    else if (ParkColumn - mouse.Column > KeyReader.MouseColumnThreshold)
        code = KeyCode::MouseLeft;
    return code;
}

}  // namespace

void InitKeyReader() {
    KeyReader = KeyReaderState{};
    KeyReader.MousePresent = DetectMouse();
    if (KeyReader.MousePresent) {
        KeyReader.MouseColumnThreshold = 1;
        KeyReader.MouseRowThreshold = 1;
    }
    KeyReader.IdleHook = NoIdle;
    KeyReader.AfterKeyHook = NoAfterKey;
    KeyReader.KeyClick = false;
}

uint8_t ReadKeyCode() {
    uint8_t code = 0;
    bool haveCode = false;
    if (KeyReader.MousePresent) PlaceMouse(ParkColumn, ParkRow);
    // The polling pass. On the PC it spun; here it sleeps until the next input between passes,
    // so an idle program uses no processor, and still runs once more for every input.
    for (;;) {
        const uint32_t eventsBefore = InputEventsTaken();
        if (KeyReader.IdleHook != nullptr) KeyReader.IdleHook();
        if (KeyReader.MousePresent) {
            const uint8_t mouse = MouseCode();
            if (mouse != 0) {
                code = mouse;
                haveCode = true;
            }
        }
        const bool stop = KeyWaiting() || haveCode;
        if (haveCode) KeyReader.LastKeyExtended = true;
        if (stop) break;
        if (InputEventsTaken() == eventsBefore) WaitForInput();
    }
    while (!haveCode) {
        const uint8_t c = ReadRawKey();
        SoundKeyClick();
        if (c != 0) {
            KeyReader.LastKeyExtended = false;
            code = c;
            haveCode = true;
        } else {
            KeyReader.LastKeyExtended = true;
            code = TranslateScanCode(ReadRawKey());
            haveCode = code != 0;
        }
    }
    if (KeyReader.AfterKeyHook != nullptr) KeyReader.AfterKeyHook(code);
    return code;
}
