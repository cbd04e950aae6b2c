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

// What the program keeps when it crashes (a fault, an abort, a processor limit). It runs inside the
// crash signal's handler, on an alternate stack, so it may use only async-signal-safe calls on
// what was prepared beforehand. It returns the line for the user (said on stderr once the terminal
// is reset), or nullptr. Nothing is set at start.
using CrashProcedure = const char* (*)();
void SetCrashProcedure(CrashProcedure procedure);
// Runs the procedure at most once; nullptr when none is set.
const char* RunCrashProcedure();
