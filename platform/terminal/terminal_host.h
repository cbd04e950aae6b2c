// Runs a program of the emulated PC in the real terminal, with sound from MELODIUM_SOUND.
#pragma once

#include <cstdint>

// What the program hears of the keys: the keystrokes, or their releases too where the terminal
// can tell (klavir --hold; see keyboard_protocols.h and console_keyboard.h).
enum class KeyEvents : uint8_t { Presses, PressesAndReleases };

// Returns the process's exit code; the program normally ends through ExitProgram.
int RunOnTerminal(void (*program)(), KeyEvents keys = KeyEvents::Presses);
