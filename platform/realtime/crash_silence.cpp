#include "platform/realtime/crash_silence.h"

#include <csignal>

#include "platform/signals/signal_pipe.h"
#include "platform/sound/sound_output.h"

namespace {

alignas(16) char CrashStack[65536];

void SilenceAndDie(int signal) {
    // Async-signal-safe: one write prepared when the output opened.
    SilenceSoundAfterCrash();
    // The handler was reset to the default on entry (SA_RESETHAND) and the signal is not blocked.
    raise(signal);
}

}  // namespace

void InstallCrashSilence() {
    stack_t stack{};
    stack.ss_sp = CrashStack;
    stack.ss_size = sizeof CrashStack;
    sigaltstack(&stack, nullptr);
    for (const int signal : CrashSignals) CatchSignal(signal, SilenceAndDie, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
}
