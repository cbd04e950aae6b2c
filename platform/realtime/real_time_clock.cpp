/*
 * Translates between the monotonic clock, on which speaker changes are stamped, and the host
 * clock, which lags it by StoppedMicros. That offset grows in two places: Wait, on noticing a stop
 * after the fact, and Stop, which performs one. LatestStamp remembers the newest change sent, so
 * that a silence is not stamped before it.
 */
#include "platform/realtime/real_time_clock.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <utility>

#include "platform/signals/signal_pipe.h"
#include "platform/sound/device_clock.h"

void RealTimeClock::UseSound(std::unique_ptr<SoundOutput> sound) { Sound = std::move(sound); }

int64_t RealTimeClock::NowMicros() const { return MonotonicMicros() - StoppedMicros; }

int64_t RealTimeClock::WakeTimeFor(int64_t deadlineMicros) const {
    return deadlineMicros - (Sound ? Sound->LeadMicros() : 0);
}

void RealTimeClock::Speaker(const SpeakerChange& change) {
    SoundingDivisor = change.Divisor;
    SpeakerChange shifted = change;
    shifted.AtMicros += StoppedMicros;
    LatestStamp = std::max(LatestStamp, shifted.AtMicros);
    if (Sound) Sound->Change(shifted);
}

int RealTimeClock::Wait(std::span<pollfd> watched, int64_t deadlineMicros, int64_t wakeAtMicros,
                        const std::function<void(int)>& handle) {
    // ppoll takes one array, so the caller's entries are copied and the signal pipe goes last.
    // Entries past MostWatched are not watched.
    pollfd all[MostWatched + 1];
    const std::size_t count = std::min(watched.size(), MostWatched);
    std::copy_n(watched.begin(), count, all);
    all[count] = {SignalPipe(), POLLIN, 0};
    timespec timeout{};
    timespec* limit = nullptr;
    if (wakeAtMicros != Forever) {
        // A wake time already past becomes 0, because ppoll refuses a negative timeout. 1500000
        // micros become 1 s and 500000000 ns.
        const int64_t micros = wakeAtMicros == 0 ? 0 : std::max<int64_t>(0, wakeAtMicros - NowMicros());
        timeout.tv_sec = static_cast<time_t>(micros / 1000000);
        timeout.tv_nsec = static_cast<long>((micros % 1000000) * 1000);
        limit = &timeout;
    }
    WaitingUntil = deadlineMicros;
    const int ready = ppoll(all, count + 1, limit, nullptr);
    // Taking and handling signals may change errno, so the value ppoll left is put back for the
    // caller.
    const int savedErrno = errno;
    for (std::size_t i = 0; i < count; ++i) watched[i].revents = all[i].revents;
    if (ready > 0 && (all[count].revents & POLLIN) != 0) {
        for (int signal = TakeSignal(); signal != 0; signal = TakeSignal()) {
            // Stopped from outside, unannounced: the time the wait overran is time stopped.
            if (signal == SIGCONT && WaitingUntil > 0 && NowMicros() > WaitingUntil) {
                // With a deadline of 1000000 and the clock at 4000000, 3000000 is added and
                // NowMicros reads about 1000000 again, so a second SIGCONT does not count the same
                // stop twice.
                StoppedMicros += NowMicros() - WaitingUntil;
            }
            handle(signal);
        }
    }
    WaitingUntil = Forever;
    errno = savedErrno;
    return ready;
}

void RealTimeClock::Stop(const std::function<void()>& beforeStopping) {
    // Silent while stopped: a speaker that keeps what it was last told would sound through the stop.
    const int64_t stoppedAt = Silence();
    if (Sound) Sound->Settle();
    if (beforeStopping) beforeStopping();
    StopAsAsked();
    // The silence may be stamped ahead of the clock. If the process continues before that moment,
    // nothing is added, and the resumed tone is not stamped before the silence.
    const int64_t continuedAt = std::max(MonotonicMicros(), stoppedAt);
    StoppedMicros += continuedAt - stoppedAt;
    LatestStamp = continuedAt;
    // Silence goes to the output directly and not through Speaker, so SoundingDivisor still holds
    // the tone to resume.
    if (Sound && SoundingDivisor != 0) Sound->Change({continuedAt, SoundingDivisor, 0});
}

int64_t RealTimeClock::Silence() { return SilenceFrom(NowMicros()); }

int64_t RealTimeClock::SilenceFrom(int64_t hostMicros) {
    const int64_t at = std::max(hostMicros + StoppedMicros, LatestStamp);
    if (Sound && SoundingDivisor != 0) Sound->Change({at, 0, 0});
    return at;
}

int64_t RealTimeClock::Cut() {
    const int64_t at = Silence();
    // The sound ends now: what was made ahead of the clock (up to the output's lead) never sounds.
    if (Sound) Sound->CutAt(std::min(at, NowMicros() + StoppedMicros));
    return at;
}

std::string RealTimeClock::FinishSound() {
    if (!Sound) return {};
    if (!SoundFinished) Sound->Finish();
    SoundFinished = true;
    return Sound->Failure();
}
