/*
 * Output runs through one queue, Unsent: SendToTerminal appends to it and flushes, and what the
 * terminal refuses stays at the front for the next flush, so bytes keep their order.
 * OpenTerminalOutput comes first; closing writes nothing, so a last DrainTerminalOutput has to
 * come before it. SequenceMailbox brings sequences from other threads to the thread that owns the
 * output.
 */
#include "platform/terminal/terminal_output.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

int64_t MonotonicMillis() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

void OpenTerminalOutput(TerminalOutput& output, int fd) {
    output = TerminalOutput{};
    output.Fd = fd;
    // Null when fd is no terminal: the given descriptor then stays in use, and OwnFd stays false
    // so that closing leaves it open.
    const char* name = ttyname(fd);
    if (name == nullptr) return;
    const int own = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (own < 0) return;
    output.Fd = own;
    output.OwnFd = true;
}

void CloseTerminalOutput(TerminalOutput& output) {
    if (output.OwnFd) close(output.Fd);
    output.OwnFd = false;
    output.Fd = -1;
}

void FlushTerminalOutput(TerminalOutput& output) {
    std::size_t sent = 0;
    while (sent < output.Unsent.size()) {
        const ssize_t wrote = write(output.Fd, output.Unsent.data() + sent, output.Unsent.size() - sent);
        if (wrote > 0) {
            sent += static_cast<std::size_t>(wrote);
        } else if (wrote < 0 && errno == EINTR) {
            continue;
        } else if (wrote < 0 && errno == EAGAIN) {
            break;
        } else {
            sent = output.Unsent.size();  // the terminal is gone; its hang-up ends the program
        }
    }
    // Of 10 bytes with 6 taken, the last 4 move to the front.
    output.Unsent.erase(0, sent);
}

void SendToTerminal(TerminalOutput& output, std::string_view bytes) {
    output.Unsent.append(bytes);
    FlushTerminalOutput(output);
}

bool DrainTerminalOutput(TerminalOutput& output, int timeoutMillis) {
    const int64_t deadline = MonotonicMillis() + timeoutMillis;
    for (;;) {
        FlushTerminalOutput(output);
        if (output.Unsent.empty()) return true;
        // Taken anew on each pass, so a partial write or an interrupted poll does not extend the
        // deadline.
        const int64_t left = deadline - MonotonicMillis();
        if (left <= 0) return false;
        pollfd writable{output.Fd, POLLOUT, 0};
        poll(&writable, 1, static_cast<int>(left));
    }
}

SequenceMailbox::SequenceMailbox() {
    if (pipe2(Pipe, O_NONBLOCK | O_CLOEXEC) != 0) Pipe[0] = Pipe[1] = -1;
}

SequenceMailbox::~SequenceMailbox() {
    if (Pipe[0] >= 0) close(Pipe[0]);
    if (Pipe[1] >= 0) close(Pipe[1]);
}

void SequenceMailbox::Post(std::string_view sequence) {
    std::lock_guard lock(Mutex);
    // One wake byte is enough for a batch: SendPosted empties text and pipe under the same lock.
    const bool wasEmpty = Posted.empty();
    Posted.append(sequence);
    const char wake = 1;
    if (wasEmpty && write(Pipe[1], &wake, 1) < 0) return;  // a full pipe already wakes the host
}

void SequenceMailbox::SendPosted(TerminalOutput& output) {
    std::string sequences;
    {
        std::lock_guard lock(Mutex);
        sequences.swap(Posted);
        char drained[64];
        while (read(Pipe[0], drained, sizeof drained) > 0) {
        }
    }
    // Older output gets one more chance to leave; if some remains, the swapped-out sequences are
    // dropped with the local string.
    FlushTerminalOutput(output);
    if (!TerminalOutputBusy(output)) SendToTerminal(output, sequences);
}
