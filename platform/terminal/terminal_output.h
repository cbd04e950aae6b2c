// The bytes for the terminal, written without ever blocking the program: what the terminal cannot
// take yet is kept, in order, until it can (a frozen network link, a terminal stopped by XOFF).
#pragma once

#include <cstdint>
#include <mutex>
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

// Whole sequences from another thread (the sound's tones), which the host's thread sends between
// its own writes: never inside a screen update or another sequence.
class SequenceMailbox {
public:
    SequenceMailbox();
    ~SequenceMailbox();
    SequenceMailbox(const SequenceMailbox&) = delete;
    SequenceMailbox& operator=(const SequenceMailbox&) = delete;

    // Readable while something is posted: for the host's wait.
    int WakeFd() const { return Pipe[0]; }
    // Any thread.
    void Post(std::string_view sequence);
    // The host's thread: sends what was posted, or drops it while the terminal still holds earlier
    // output, since a tone sent late would play out of time.
    void SendPosted(TerminalOutput& output);

private:
    std::mutex Mutex;
    std::string Posted;
    int Pipe[2] = {-1, -1};
};
