// The terminal host's signals: those that ask the program to end, come from outside as Ctrl-C or
// tell of a new terminal size arrive on the signal pipe, so that nothing of the host runs inside a
// handler. A crash runs the program's crash procedure (exit.h) and resets the terminal from its
// handler, on an alternate stack, with nothing but async-signal-safe calls (a console's keyboard
// mode too, see console_keyboard.h), says the procedure's note on stderr and then dies of its
// signal.
#pragma once

#include <string_view>
#include <termios.h>

#include "platform/signals/signal_pipe.h"

// input: the terminal whose modes were saved; output: where the reset bytes go; reset: the bytes
// that undo the host's settings. False when the pipe cannot be had.
bool InstallTerminalSignals(int input, int output, const termios& saved, std::string_view reset);
// What a crash writes before the reset, so that its note and the shell's prompt start on a line of
// their own below the screen, as after an ending signal; empty when none is needed.
void SetCrashFreshLine(std::string_view bytes);
// The bytes that undo the host's settings, when it asked the terminal for more (key reports).
void UpdateCrashReset(std::string_view reset);
// The terminal is back as it was: a crash needs to reset nothing more.
void DisarmCrashReset();
void ArmCrashReset();
