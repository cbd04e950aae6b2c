#include "mld/hosts/play_host.h"

#include <poll.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <utility>

#include "platform/sound/device_clock.h"
#include "platform/hardware/machine.h"
#include "platform/signals/signal_pipe.h"

PlayHost::PlayHost(std::unique_ptr<SoundOutput> sound, std::function<void(const std::string&)> beforeDying)
    : Sound(std::move(sound)), BeforeDying(std::move(beforeDying)) {
    InstallSignalPipe();
}

PlayHost::~PlayHost() {
    DetachHost(*this);
    if (!Finished && Sound) Sound->Finish();
}

int64_t PlayHost::NowMicros() { return MonotonicMicros() - StoppedMicros; }

void PlayHost::SleepUntil(int64_t deadlineMicros) {
    // As the terminal host: program time runs ahead of the clock by the sound's lead.
    const int64_t wakeAt = deadlineMicros - Sound->LeadMicros();
    while (NowMicros() < wakeAt) Attend(wakeAt);
}

void PlayHost::Speaker(const SpeakerChange& change) {
    SoundingDivisor = change.Divisor;
    SpeakerChange shifted = change;
    shifted.AtMicros += StoppedMicros;
    LatestStamp = std::max(LatestStamp, shifted.AtMicros);
    Sound->Change(shifted);
}

std::string PlayHost::Finish() {
    Attend(0);
    Finished = true;
    Sound->Finish();
    return Sound->Failure();
}

void PlayHost::Attend(int64_t deadlineMicros) {
    timespec timeout{};
    if (deadlineMicros > 0) {
        const int64_t micros = std::max<int64_t>(0, deadlineMicros - NowMicros());
        timeout.tv_sec = static_cast<time_t>(micros / 1000000);
        timeout.tv_nsec = static_cast<long>((micros % 1000000) * 1000);
    }
    pollfd watched = {SignalPipe(), POLLIN, 0};
    WaitingUntil = deadlineMicros;
    const int ready = ppoll(&watched, 1, &timeout, nullptr);
    if (ready > 0) {
        for (int signal = TakeSignal(); signal != 0; signal = TakeSignal()) HandleSignal(signal);
    }
    WaitingUntil = 0;
}

int64_t PlayHost::Silence() {
    const int64_t at = std::max(MonotonicMicros(), LatestStamp);
    if (SoundingDivisor != 0) Sound->Change({at, 0, 0});
    return at;
}

void PlayHost::HandleSignal(int signal) {
    switch (signal) {
    case SIGWINCH: break;  // ignored by default; nothing here has a size
    case SIGTSTP: Suspend(); break;
    case SIGCONT:
        // Stopped from outside (SIGSTOP), unannounced: the time the wait overran is time stopped.
        if (WaitingUntil > 0 && NowMicros() > WaitingUntil) StoppedMicros += NowMicros() - WaitingUntil;
        break;
    default: {
        Silence();
        Finished = true;
        Sound->Finish();
        if (BeforeDying) BeforeDying(Sound->Failure());
        DieOfSignal(signal);
    }
    }
}

void PlayHost::Suspend() {
    const int64_t stoppedAt = Silence();
    StopAsAsked();
    const int64_t continuedAt = std::max(MonotonicMicros(), stoppedAt);
    StoppedMicros += continuedAt - stoppedAt;
    LatestStamp = continuedAt;
    if (SoundingDivisor != 0) Sound->Change({continuedAt, SoundingDivisor, 0});
}
