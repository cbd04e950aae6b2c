// A real host's signals, for the terminal host and mld play alike. Every signal whose default action
// ends the process, and the stop and continue, become bytes on a pipe that the host's waits watch,
// so that nothing of the host runs inside a handler. Writes to a closed pipe or past the file-size
// limit fail as writes instead.
#pragma once

#include <csignal>

// The signals of a crash: a host's handler for them does only what is safe there (the terminal
// reset, the speaker's silence, the terminal's modes) and then dies of the signal. SIGXCPU is
// among them since it comes while the program computes and may never wait.
inline constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU};

// Installs the handlers; false when the pipe cannot be had.
bool InstallSignalPipe();
// Sets the signal's handler; flags as sigaction takes them.
void CatchSignal(int signal, void (*handler)(int), int flags);

// Readable while a signal waits.
int SignalPipe();
// The next signal that arrived, 0 when none waits.
int TakeSignal();
// Ends the process by the signal's default action, as if the host had never caught it.
[[noreturn]] void DieOfSignal(int signal);
// Stops the process as SIGTSTP does; returns when it is continued (at once when the system
// discards the stop, as for an orphaned process group).
void StopAsAsked();
