#include "platform/terminal/terminal_signals.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

#include "platform/hardware/exit.h"
#include "platform/terminal/console_keyboard.h"
#include "platform/signals/signal_pipe.h"
#include "platform/sound/sound_output.h"

namespace {

// Everything the crash handler touches is set up beforehand.
struct SignalState {
    int Input = -1;
    int Output = -1;
    termios Saved{};
    char Reset[512] = {};
    std::size_t ResetLength = 0;
    char FreshLine[64] = {};
    volatile sig_atomic_t FreshLineLength = 0;  // 0 while it is changed
    volatile sig_atomic_t CrashResetArmed = 0;
    // A crash from a stack overflow needs a stack of its own to be handled at all.
    alignas(16) char CrashStack[65536] = {};
};

SignalState Signals;

void WriteText(int fd, const char* text) {
    [[maybe_unused]] const ssize_t written = write(fd, text, std::strlen(text));
}

void ResetAfterCrash(int signal) {
    // What the program keeps comes first: a reset that faults again would lose it.
    const char* note = RunCrashProcedure();
    SilenceSoundAfterCrash();
    RestoreConsoleAfterCrash();
    if (Signals.CrashResetArmed != 0) {
        Signals.CrashResetArmed = 0;
        tcsetattr(Signals.Input, TCSANOW, &Signals.Saved);
        [[maybe_unused]] ssize_t written =
            write(Signals.Output, Signals.FreshLine, static_cast<std::size_t>(Signals.FreshLineLength));
        written = write(Signals.Output, Signals.Reset, Signals.ResetLength);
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

}  // namespace

bool InstallTerminalSignals(int input, int output, const termios& saved, std::string_view reset) {
    if (!InstallSignalPipe()) return false;
    Signals.Input = input;
    Signals.Output = output;
    Signals.Saved = saved;
    UpdateCrashReset(reset);
    stack_t stack {};
    stack.ss_sp = Signals.CrashStack;
    stack.ss_size = sizeof Signals.CrashStack;
    sigaltstack(&stack, nullptr);
    for (const int signal : CrashSignals) CatchSignal(signal, ResetAfterCrash, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
    ArmCrashReset();
    return true;
}

void SetCrashFreshLine(std::string_view bytes) {
    Signals.FreshLineLength = 0;
    if (bytes.size() > sizeof Signals.FreshLine) return;
    std::memcpy(Signals.FreshLine, bytes.data(), bytes.size());
    Signals.FreshLineLength = static_cast<sig_atomic_t>(bytes.size());
}

void UpdateCrashReset(std::string_view reset) {
    const sig_atomic_t armed = Signals.CrashResetArmed;
    Signals.CrashResetArmed = 0;
    Signals.ResetLength = reset.size() < sizeof Signals.Reset ? reset.size() : sizeof Signals.Reset;
    std::memcpy(Signals.Reset, reset.data(), Signals.ResetLength);
    Signals.CrashResetArmed = armed;
}

void DisarmCrashReset() { Signals.CrashResetArmed = 0; }
void ArmCrashReset() { Signals.CrashResetArmed = 1; }
