/*
 * Paces a play in real time, attending to signals and to an optional Ending that can cut it short.
 * SleepUntil repeats Attend until its moment comes; Attend waits on the clock, passes signals to
 * HandleSignal and asks Ending whether the play is over. An end leaves SleepUntil as a thrown
 * PlayEnded, so the caller must be ready to catch it.
 */
#include "mld/hosts/play_host.h"

#include <algorithm>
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
    const int64_t last = Ending ? Ending->LastMoment() : RealTimeClock::Forever;
    // A change due at or after the end is never made, not even ahead by the output's lead.
    const bool endsFirst = last != RealTimeClock::Forever && deadlineMicros >= last;
    // Attend may return early, for a look by Ending, so the loop checks the time again.
    const int64_t wakeAt = endsFirst ? last : Clock.WakeTimeFor(deadlineMicros);
    while (NowMicros() < wakeAt) Attend(wakeAt);
    if (endsFirst) EndPlay(last);
}

void PlayHost::Speaker(const SpeakerChange& change) { Clock.Speaker(change); }

std::string PlayHost::Finish() {
    // Deadline 0 takes the branch of Attend that passes over Ending, so this call does not end the
    // play by PlayEnded.
    Attend(0);
    return Clock.FinishSound();
}

void PlayHost::Attend(int64_t deadlineMicros) {
    const auto handle = [this](int signal) { HandleSignal(signal); };
    if (Ending == nullptr || deadlineMicros == 0) {
        Clock.Wait({}, deadlineMicros, deadlineMicros, handle);
        return;
    }
    const int64_t look = Ending->NextLook();
    // The wait is cut at Ending's next look when that comes before the deadline, and SleepUntil
    // then goes round again.
    const int64_t wakeAt = look == RealTimeClock::Forever ? deadlineMicros : std::min(deadlineMicros, look);
    Clock.Wait(Ending->Watched(), deadlineMicros, wakeAt, handle);
    if (const std::optional<int64_t> endedAt = Ending->EndsAt(NowMicros())) EndPlay(*endedAt);
}

// The silence is set before the throw, as nothing after it would run. It starts at the given
// moment, which may differ from the present one.
void PlayHost::EndPlay(int64_t atMicros) {
    Clock.SilenceFrom(atMicros);
    throw PlayEnded{};
}

void PlayHost::HandleSignal(int signal) {
    switch (signal) {
    case SIGWINCH: break;  // ignored by default; nothing here has a size
    case SIGCONT:  // the clock counts an unannounced stop
        if (Ending) Ending->Continued();
        break;
    case SIGTSTP:
        // BeforeStop is handed to the clock to call as part of the stop; Continued follows once
        // Stop has returned.
        Clock.Stop([this] {
            if (Ending) Ending->BeforeStop();
        });
        if (Ending) Ending->Continued();
        break;
    default: {
        // The sound is cut and finished first because BeforeDying is given the failure text that
        // FinishSound returns; dying of the signal comes last.
        Clock.Cut();
        const std::string failure = Clock.FinishSound();
        if (BeforeDying) BeforeDying(failure);
        DieOfSignal(signal);
    }
    }
}
