// The BIOS keyboard buffer of (character, scan code) pairs and the console's break check.
#pragma once

#include <cstdint>

void ResetKeyboard();  // machine start

// True when a keystroke waits, or the scan code of an extended key is still to be read.
bool KeyWaiting();
// Waits for a keystroke and returns its character; a key without one gives 0 and the next call its
// scan code at once. With the break check on, a Ctrl-C ends the program here ("^C", exit code 255).
uint8_t ReadRawKey();
void SetBreakCheck(bool enabled);
// A Ctrl-C taken with the break check on: the next ReadRawKey ends the program.
bool BreakWaiting();

// Takes every input event the host has, into the keyboard buffer and the mouse hardware.
void PumpInput();
// How many input events have been taken from the host so far: a poller that saw the count change
// during its pass looks again instead of waiting.
uint32_t InputEventsTaken();
// Shows the screen and sleeps until the host has input; for readers that poll.
void WaitForInput();

constexpr int KeyboardBufferSize = 4096;
