#include "mld/hosts/play_host.h"

#include <csignal>
#include <utility>

#include "platform/hardware/machine.h"
#include "platform/realtime/crash_silence.h"
#include "platform/signals/signal_pipe.h"

PlayHost::PlayHost(std::unique_ptr<SoundOutput> sound, std::function<void(const std::string&)> beforeDying)
    : BeforeDying(std::move(beforeDying)) {
    Clock.UseSound(std::move(sound));
    InstallSignalPipe();
    InstallCrashSilence();
}

PlayHost::~PlayHost() {
    DetachHost(*this);
    Clock.FinishSound();
}

int64_t PlayHost::NowMicros() { return Clock.NowMicros(); }

void PlayHost::SleepUntil(int64_t deadlineMicros) {
    const int64_t wakeAt = Clock.WakeTimeFor(deadlineMicros);
    while (NowMicros() < wakeAt) Attend(wakeAt);
}

void PlayHost::Speaker(const SpeakerChange& change) { Clock.Speaker(change); }

std::string PlayHost::Finish() {
    Attend(0);
    return Clock.FinishSound();
}

void PlayHost::Attend(int64_t deadlineMicros) {
    Clock.Wait({}, deadlineMicros, deadlineMicros, [this](int signal) { HandleSignal(signal); });
}

void PlayHost::HandleSignal(int signal) {
    switch (signal) {
    case SIGWINCH: break;  // ignored by default; nothing here has a size
    case SIGCONT: break;   // the clock counts an unannounced stop
    case SIGTSTP: Clock.Stop(); break;
    default: {
        Clock.Cut();
        const std::string failure = Clock.FinishSound();
        if (BeforeDying) BeforeDying(failure);
        DieOfSignal(signal);
    }
    }
}
