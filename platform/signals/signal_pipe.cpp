/*
 * Turns signals into bytes on a nonblocking pipe, which the host reads one at a time with
 * TakeSignal outside the handler. InstallSignalPipe has to come first, as it makes the pipe the
 * others use.
 */
#include "platform/signals/signal_pipe.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The real-time signals are passed on as well.
constexpr int PassedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT, SIGUSR1, SIGUSR2,
                                 SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT};
constexpr int IgnoredSignals[] = {SIGPIPE, SIGXFSZ};

int Pipe[2] = {-1, -1};

void PassOn(int signal) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds enough to wake the host.
    [[maybe_unused]] const ssize_t written = write(Pipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

void CatchSignal(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

bool InstallSignalPipe() {
    // The pipe exists before the first handler can write to it, and a second call keeps it.
    if (Pipe[0] < 0 && pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    for (const int signal : PassedSignals) CatchSignal(signal, PassOn, SA_RESTART);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) CatchSignal(signal, PassOn, SA_RESTART);
    for (const int signal : IgnoredSignals) CatchSignal(signal, SIG_IGN, 0);
    return true;
}

int SignalPipe() { return Pipe[0]; }

int TakeSignal() {
    unsigned char byte = 0;
    // An empty pipe fails the read at once, which gives 0.
    if (read(Pipe[0], &byte, 1) != 1) return 0;
    return byte;
}

void DieOfSignal(int signal) {
    CatchSignal(signal, SIG_DFL, 0);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    // A signal is blocked while its own handler runs; without this, raise would leave it pending.
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    // Reached only if the signal did not end the process: SIGTERM, 15, gives 143.
    _exit(128 + signal);
}

void StopAsAsked() {
    CatchSignal(SIGTSTP, SIG_DFL, 0);
    raise(SIGTSTP);
    CatchSignal(SIGTSTP, PassOn, SA_RESTART);
}
