// The mouse hardware as the host reports it: a pointer on the 640x200 pixel screen that the mouse
// driver shows to programs, the button states and the press counters.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/host/host.h"

constexpr int PointerWidth = 640;
constexpr int PointerHeight = 200;
constexpr int PixelsPerCell = 8;
// A wheel notch moves the pointer this far, enough for one vertical movement of the key reader.
constexpr int PixelsPerWheelNotch = 3 * PixelsPerCell;

struct PointerState {
    int16_t X = PointerWidth / 2;
    int16_t Y = PointerHeight / 2;
    bool Down[2] = {false, false};
    // A press seen since the last reading of the buttons. Host events can arrive press and release
    // together; the latch makes sure such a click is still seen down once.
    bool PressLatched[2] = {false, false};
    uint16_t PressCount[2] = {0, 0};
    // Wheel notches not yet shown: one moves the pointer at each reading of its position, so that
    // notches arriving together still count one by one for a reader that parks the pointer.
    std::deque<int8_t> WheelNotches;
};

void ResetPointer();
PointerState& Pointer();
void ApplyPointerEvent(const InputEvent& event);
void PlacePointer(int x, int y);  // clamped to the pixel screen
// Moves the pointer by the oldest pending wheel notch, if there is one.
void ShowNextWheelNotch();
