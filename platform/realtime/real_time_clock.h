// Program time and the speaker of a host that plays in real time (the terminal host, mld's play
// host). Program time is the monotonic clock less the time the process spent stopped; the sound
// output runs on the monotonic clock itself, so the speaker's stamps go out shifted by the stops.
// A SIGTSTP silences the speaker (the silence made before the process stops); after the continue
// the tone that was sounding goes on, so the rest of the song keeps its rhythm.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/host/host.h"
#include "platform/sound/sound_output.h"

class RealTimeClock {
public:
    static constexpr int64_t Forever = -1;
    // Beside the signal pipe, a wait watches at most this many descriptors.
    static constexpr std::size_t MostWatched = 3;

    // The output the speaker's changes go to, for the rest of the run.
    void UseSound(std::unique_ptr<SoundOutput> sound);

    // Host clock in microseconds.
    int64_t NowMicros() const;
    // When a sleep until the deadline ends: earlier by the output's lead, so that a song's changes
    // reach the output before it renders their time.
    int64_t WakeTimeFor(int64_t deadlineMicros) const;
    void Speaker(const SpeakerChange& change);

    // Waits in ppoll until wakeAt (host clock; Forever: no limit; 0: no wait at all), a descriptor
    // of watched is ready (their revents are set) or a signal comes, and hands each signal that
    // came to handle. deadline is the host's own, which a wakeAt for the host's other business may
    // come before: a SIGCONT counts the time the wait overran it as stopped, since a stop from
    // outside (SIGSTOP) is not announced. Returns ppoll's result.
    int Wait(std::span<pollfd> watched, int64_t deadlineMicros, int64_t wakeAtMicros,
             const std::function<void(int signal)>& handle);

    // For SIGTSTP: silences the speaker and waits until the silence is made, runs beforeStopping
    // (a host gives back the terminal), stops the process as asked and, once continued, counts the
    // stop and sounds again the tone that was sounding.
    void Stop(const std::function<void()>& beforeStopping = {});

    // Silent from now on, or from the latest change when it lies ahead (before the process dies);
    // returns that moment on the monotonic clock.
    int64_t Silence();
    // The same, and the sound ends now, before what was made ahead of the clock: a recording holds
    // nothing after it, a device plays nothing after it (before a signal ends the process).
    int64_t Cut();
    // The same from a moment of the host clock that may have passed already (an end that was due
    // then, taken a little late).
    int64_t SilenceFrom(int64_t hostMicros);
    // Plays out what is due and closes the output (once; later calls only answer); returns its
    // failure, empty when none.
    std::string FinishSound();

private:
    std::unique_ptr<SoundOutput> Sound;
    bool SoundFinished = false;
    int64_t StoppedMicros = 0;
    uint16_t SoundingDivisor = 0;
    int64_t LatestStamp = 0;         // monotonic clock
    int64_t WaitingUntil = Forever;  // the deadline of the wait in progress (host clock)
};
