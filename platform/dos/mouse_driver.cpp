/*
 * Answers mouse calls through the registers: AX selects the function, and results go back into the
 * same set. Input is pumped first, so the shared pointer state is current when it is read or
 * changed. Without the driver, or for an unknown function, the registers stay as they were.
 */
#include "platform/dos/mouse_driver.h"

#include "platform/hardware/keyboard.h"
#include "platform/hardware/machine.h"
#include "platform/hardware/pointer.h"

namespace {
bool DriverInstalled() { return CurrentConfig().MouseDriverInstalled; }

// Reading uses up the latches, so a press already released again is still reported once: a latch
// on button 1 gives 2, and the next call gives 0.
uint16_t ButtonBits(PointerState& pointer) {
    uint16_t bits = 0;
    for (int button = 0; button < 2; ++button) {
        if (pointer.Down[button] || pointer.PressLatched[button]) bits |= 1u << button;
        pointer.PressLatched[button] = false;
    }
    return bits;
}
}  // namespace

bool MouseServiceInstalled() { return DriverInstalled(); }

void MouseDriver(Registers& r) {
    if (!DriverInstalled()) return;
    // The real driver follows the mouse by interrupts, so its state is always current.
    PumpInput();
    PointerState& pointer = Pointer();
    switch (r.AX) {
    case 0:  // reset: pointer to the centre, counters cleared
        pointer.X = PointerWidth / 2;
        pointer.Y = PointerHeight / 2;
        pointer.PressCount[0] = pointer.PressCount[1] = 0;
        pointer.PressLatched[0] = pointer.PressLatched[1] = false;
        r.AX = 0xFFFF;
        r.BX = 2;
        break;
    case 3:
        ShowNextWheelNotch();
        r.BX = ButtonBits(pointer);
        r.CX = static_cast<uint16_t>(pointer.X);
        r.DX = static_cast<uint16_t>(pointer.Y);
        break;
    case 4:
        // Read as signed numbers: 0xFFFF means -1, not 65535.
        PlacePointer(static_cast<int16_t>(r.CX), static_cast<int16_t>(r.DX));
        break;
    case 5:
        if (r.BX <= 1) {
            const int button = r.BX;
            r.AX = static_cast<uint16_t>((pointer.Down[0] ? 1 : 0) | (pointer.Down[1] ? 2 : 0));
            r.BX = pointer.PressCount[button];
            r.CX = static_cast<uint16_t>(pointer.X);
            r.DX = static_cast<uint16_t>(pointer.Y);
            // Cleared once read, so the next call counts only newer presses.
            pointer.PressCount[button] = 0;
        }
        break;
    default:
        break;
    }
}
