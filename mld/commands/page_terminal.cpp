#include "mld/commands/page_terminal.h"

#include <csignal>
#include <unistd.h>

#include <iterator>

#include "platform/signals/signal_pipe.h"

namespace {

// Everything the crash handler touches is set up beforehand.
struct CrashRestore {
    int Terminal = -1;
    termios Saved{};
    volatile sig_atomic_t Armed = 0;
    bool Installed = false;
    struct sigaction Previous[std::size(CrashSignals)] = {};
    // A crash from a stack overflow needs a stack of its own to be handled at all.
    alignas(16) char Stack[65536] = {};
};

CrashRestore Crash;

bool InForegroundOf(int terminal) { return tcgetpgrp(terminal) == getpgrp(); }

// Async-signal-safe calls only. The signal is not blocked here (SA_NODEFER): raised again, it goes
// at once to what handled it before (the host's crash handler, or the default end).
void RestoreAfterCrash(int signal) {
    if (Crash.Armed != 0 && InForegroundOf(Crash.Terminal)) tcsetattr(Crash.Terminal, TCSANOW, &Crash.Saved);
    Crash.Armed = 0;
    for (std::size_t i = 0; i < std::size(CrashSignals); ++i)
        if (CrashSignals[i] == signal) sigaction(signal, &Crash.Previous[i], nullptr);
    raise(signal);
}

// Once, after the host has set up its own handlers, which it hands the crash on to.
void InstallCrashRestore() {
    if (Crash.Installed) return;
    Crash.Installed = true;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t stack{};
        stack.ss_sp = Crash.Stack;
        stack.ss_size = sizeof Crash.Stack;
        sigaltstack(&stack, nullptr);
    }
    for (std::size_t i = 0; i < std::size(CrashSignals); ++i) {
        struct sigaction action {};
        action.sa_handler = RestoreAfterCrash;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_NODEFER | SA_ONSTACK;
        sigaction(CrashSignals[i], &action, &Crash.Previous[i]);
    }
}

}  // namespace

bool PageTerminal::InForeground() const { return InForegroundOf(Terminal); }

bool PageTerminal::Take() {
    if (Raw) return true;
    if (!InForeground()) return false;
    if (!HaveSaved && tcgetattr(Terminal, &Saved) != 0) return false;
    HaveSaved = true;
    termios raw = Saved;
    // Every key a byte as it comes, Ctrl-C and Ctrl-Z too; the output as it was.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    InstallCrashRestore();
    Crash.Terminal = Terminal;
    Crash.Saved = Saved;
    Crash.Armed = 1;
    if (tcsetattr(Terminal, TCSANOW, &raw) != 0) {
        Crash.Armed = 0;
        return false;
    }
    Raw = true;
    return true;
}

void PageTerminal::GiveBack() {
    if (!Raw) return;
    Raw = false;
    Crash.Armed = 0;
    if (InForeground()) tcsetattr(Terminal, TCSANOW, &Saved);
}
