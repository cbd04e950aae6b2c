// Leaving the program.
#pragma once

#include <cstdint>
#include <string>

// Ends the program with the exit code given; the screen stays as it is.
[[noreturn]] void ExitProgram(uint8_t code);

// What the program does when it is ended from outside (a hang-up, a termination), before the host
// gives the terminal back: it may keep what would otherwise be lost. It returns a line for the
// user (said on stderr once the terminal is restored), or an empty text. Nothing is set at start.
using EndingProcedure = std::string (*)();
void SetEndingProcedure(EndingProcedure procedure);
// Runs the procedure once; later calls, and a program that set none, give an empty text.
std::string RunEndingProcedure();
