// The bytes for the terminal, written without ever blocking the program: what the terminal cannot
// take yet is kept, in order, until it can (a frozen network link, a terminal stopped by XOFF).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct TerminalOutput {
    int Fd = -1;        // the terminal, opened anew without blocking; the given one where that fails
    bool OwnFd = false;
    std::string Unsent;
};

// fd: the terminal's standard output. Its own open file description keeps O_NONBLOCK away from the
// shell's.
void OpenTerminalOutput(TerminalOutput& output, int fd);
void CloseTerminalOutput(TerminalOutput& output);

// Writes what the terminal takes now and keeps the rest after what was kept before.
void SendToTerminal(TerminalOutput& output, std::string_view bytes);
// Writes as much of what was kept as the terminal takes now.
void FlushTerminalOutput(TerminalOutput& output);
// Waits until everything is written, at most timeoutMillis; false when the terminal did not take it.
bool DrainTerminalOutput(TerminalOutput& output, int timeoutMillis);

inline bool TerminalOutputBusy(const TerminalOutput& output) { return !output.Unsent.empty(); }
