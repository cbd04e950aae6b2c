#include "terminal_signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "exit.h"
#include "sound_output.h"

namespace {

// Every signal whose default action ends the process is caught, so the terminal is restored
// first; the real-time signals are passed on as well.
constexpr int PassedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT, SIGUSR1, SIGUSR2,
                                 SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT};
// SIGXCPU comes while the program computes and may never wait: it is reset from the handler.
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU};
// A write to a closed pipe or past the file-size limit fails as a write; the writer handles it.
constexpr int IgnoredSignals[] = {SIGPIPE, SIGXFSZ};

// Everything the crash handler touches is set up beforehand.
struct SignalState {
    int Pipe[2] = {-1, -1};
    int Input = -1;
    int Output = -1;
    termios Saved{};
    char Reset[512] = {};
    std::size_t ResetLength = 0;
    volatile sig_atomic_t CrashResetArmed = 0;
    // A crash from a stack overflow needs a stack of its own to be handled at all.
    alignas(16) char CrashStack[65536] = {};
};

SignalState Signals;

void PassOn(int signal) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds enough to wake the host.
    [[maybe_unused]] const ssize_t written = write(Signals.Pipe[1], &byte, 1);
    errno = savedErrno;
}

void WriteText(int fd, const char* text) {
    [[maybe_unused]] const ssize_t written = write(fd, text, std::strlen(text));
}

void ResetAfterCrash(int signal) {
    // What the program keeps comes first: a reset that faults again would lose it.
    const char* note = RunCrashProcedure();
    SilenceSoundAfterCrash();
    if (Signals.CrashResetArmed != 0) {
        Signals.CrashResetArmed = 0;
        tcsetattr(Signals.Input, TCSANOW, &Signals.Saved);
        [[maybe_unused]] const ssize_t written = write(Signals.Output, Signals.Reset, Signals.ResetLength);
    }
    if (note != nullptr) {
        WriteText(STDERR_FILENO, program_invocation_short_name);
        WriteText(STDERR_FILENO, ": ");
        WriteText(STDERR_FILENO, note);
        WriteText(STDERR_FILENO, "\n");
    }
    // The handler was reset to the default on entry (SA_RESETHAND) and the signal is not blocked.
    raise(signal);
}

void Handle(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

}  // namespace

bool InstallTerminalSignals(int input, int output, const termios& saved, std::string_view reset) {
    if (Signals.Pipe[0] < 0 && pipe2(Signals.Pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    Signals.Input = input;
    Signals.Output = output;
    Signals.Saved = saved;
    Signals.ResetLength = reset.size() < sizeof Signals.Reset ? reset.size() : sizeof Signals.Reset;
    std::memcpy(Signals.Reset, reset.data(), Signals.ResetLength);
    for (const int signal : PassedSignals) Handle(signal, PassOn, SA_RESTART);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) Handle(signal, PassOn, SA_RESTART);
    for (const int signal : IgnoredSignals) Handle(signal, SIG_IGN, 0);
    stack_t stack {};
    stack.ss_sp = Signals.CrashStack;
    stack.ss_size = sizeof Signals.CrashStack;
    sigaltstack(&stack, nullptr);
    for (const int signal : CrashSignals) Handle(signal, ResetAfterCrash, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
    ArmCrashReset();
    return true;
}

void DisarmCrashReset() { Signals.CrashResetArmed = 0; }
void ArmCrashReset() { Signals.CrashResetArmed = 1; }

int SignalPipe() { return Signals.Pipe[0]; }

int TakeSignal() {
    unsigned char byte = 0;
    if (read(Signals.Pipe[0], &byte, 1) != 1) return 0;
    return byte;
}

void DieOfSignal(int signal) {
    Handle(signal, SIG_DFL, 0);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

void StopAsAsked() {
    Handle(SIGTSTP, SIG_DFL, 0);
    raise(SIGTSTP);
    Handle(SIGTSTP, PassOn, SA_RESTART);
}
