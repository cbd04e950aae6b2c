// Runs a program of the emulated PC in the real terminal, with sound from MELODIUM_SOUND.
#pragma once

// Returns the process's exit code; the program normally ends through ExitProgram.
int RunOnTerminal(void (*program)());
