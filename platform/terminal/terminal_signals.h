// The terminal host's signals. Those that ask the program to end, come from outside as Ctrl-C or
// tell of a new terminal size become bytes on a pipe that the host's waits watch, so that nothing
// of the host runs inside a handler. A crash runs the program's crash procedure (exit.h) and resets
// the terminal from its handler, on an alternate stack, with nothing but async-signal-safe calls,
// says the procedure's note on stderr and then dies of its signal.
#pragma once

#include <string_view>
#include <termios.h>

// input: the terminal whose modes were saved; output: where the reset bytes go; reset: the bytes
// that undo the host's settings. False when the pipe cannot be had.
bool InstallTerminalSignals(int input, int output, const termios& saved, std::string_view reset);
// The terminal is back as it was: a crash needs to reset nothing more.
void DisarmCrashReset();
void ArmCrashReset();

// Readable while a signal waits.
int SignalPipe();
// The next signal that arrived, 0 when none waits.
int TakeSignal();
// Ends the process by the signal's default action, as if the host had never caught it.
[[noreturn]] void DieOfSignal(int signal);
// Stops the process as SIGTSTP does; returns when it is continued.
void StopAsAsked();
