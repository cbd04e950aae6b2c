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

// A key's event for a program that holds a note while the key is down (klavir --hold): presses
// and repeats as the BIOS pairs with the key's make code, releases by make code, and the loss of
// the terminal's focus, when the keys held may be released unseen (see InputEvent).
struct KeyEvent {
    enum class Kind : uint8_t { Press, Release, FocusLost };
    Kind What = Kind::Press;
    uint8_t Character = 0;  // Press: as ReadRawKey gives the pair, with 0 for a key without one
    uint8_t ScanCode = 0;
    uint8_t MakeCode = 0;  // Press, Release; 0 for a key that is not the PC's
    bool Repeat = false;
    bool ReleaseFollows = false;  // Press: the release will be reported
};
// Off at the machine's start: releases and focus reports are then dropped and a repeat is a
// keystroke like any other. On, they wait in the buffer in order with the keystrokes.
void SetKeyReleaseReports(bool enabled);
// Waits for the next key event until program time reaches deadlineMicros (-1: no limit); false
// when the deadline came first, and program time then stands at the deadline, else at the
// event's arrival. With the break check on, a Ctrl-C that comes meanwhile gives false too
// (BreakWaiting), so that the program can end what it holds; one waiting at the call ends the
// program, as in ReadRawKey.
bool ReadKeyEvent(KeyEvent& event, int64_t deadlineMicros);

// Takes every input event the host has, into the keyboard buffer and the mouse hardware.
void PumpInput();
// How many input events have been taken from the host so far: a poller that saw the count change
// during its pass looks again instead of waiting.
uint32_t InputEventsTaken();
// Shows the screen and sleeps until the host has input; for readers that poll.
void WaitForInput();

constexpr int KeyboardBufferSize = 4096;
