/*
 * Keeps one pointer state that host events change and a mouse driver can read. Moves and button
 * changes apply at once, while wheel notches queue up until ShowNextWheelNotch takes them one at a
 * time. Positions set through PlacePointer stay within 0 to 639 and 0 to 199.
 */
#include "platform/hardware/pointer.h"

#include <algorithm>
#include <cstdlib>

namespace {
PointerState ThePointer;
constexpr std::size_t PendingNotchesLimit = 64;  // a flood of notches is cut rather than kept
}

void ResetPointer() { ThePointer = PointerState{}; }
PointerState& Pointer() { return ThePointer; }

void PlacePointer(int x, int y) {
    ThePointer.X = static_cast<int16_t>(std::clamp(x, 0, PointerWidth - 1));
    ThePointer.Y = static_cast<int16_t>(std::clamp(y, 0, PointerHeight - 1));
}

void ApplyPointerEvent(const InputEvent& event) {
    switch (event.What) {
    case InputEvent::Kind::MouseMove:
        PlacePointer(ThePointer.X + event.CellsRight * PixelsPerCell,
                     ThePointer.Y + event.CellsDown * PixelsPerCell);
        break;
    case InputEvent::Kind::MouseWheel: {
        const int8_t step = event.WheelNotches < 0 ? -1 : 1;
        // An event of -3 notches queues three steps of -1; whatever exceeds the limit is dropped.
        for (int notch = 0; notch < std::abs(event.WheelNotches); ++notch)
            if (ThePointer.WheelNotches.size() < PendingNotchesLimit) ThePointer.WheelNotches.push_back(step);
        break;
    }
    case InputEvent::Kind::MouseButton:
        // The state arrays have two entries, so further buttons must stop here.
        if (event.Button > 1) break;
        // Counts just the change from up to down; a repeated press report adds nothing. The count
        // stops at 65535 instead of wrapping to 0.
        if (event.Pressed && !ThePointer.Down[event.Button]) {
            ThePointer.PressLatched[event.Button] = true;
            if (ThePointer.PressCount[event.Button] < 0xFFFF) ++ThePointer.PressCount[event.Button];
        }
        ThePointer.Down[event.Button] = event.Pressed;
        break;
    case InputEvent::Kind::Key:
    case InputEvent::Kind::KeyRelease:
    case InputEvent::Kind::FocusLost: break;
    }
}

void ShowNextWheelNotch() {
    if (ThePointer.WheelNotches.empty()) return;
    const int8_t step = ThePointer.WheelNotches.front();
    ThePointer.WheelNotches.pop_front();
    // One notch is 24 pixels: from Y 100 a step of 1 leads to 124, from 190 it is clamped to 199.
    PlacePointer(ThePointer.X, ThePointer.Y + step * PixelsPerWheelNotch);
}
