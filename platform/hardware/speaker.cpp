/*
 * Turns tones into timer divisors and reports each change to the host, stamped with program time.
 * DelayMs moves that time on, so it sets the spacing between changes.
 */
#include "platform/hardware/speaker.h"

#include "platform/hardware/machine.h"
#include "platform/hardware/video.h"
#include "platform/host/host.h"

namespace {

struct SpeakerState {
    uint16_t Divisor = 0;  // 0: silent
};

SpeakerState Speaker;

void Announce(uint16_t requestedHz) {
    SpeakerChange change;
    change.AtMicros = ProgramTimeMicros();
    change.Divisor = Speaker.Divisor;
    change.RequestedHz = requestedHz;
    CurrentHost().Speaker(change);
}

}  // namespace

void ResetSpeaker() { Speaker = SpeakerState{}; }

void StartTone(uint16_t hz) {
    // Below 19 Hz the divisor would not fit the timer's 16 bits.
    if (hz < 19) return;
    Speaker.Divisor = static_cast<uint16_t>(TimerClockHz / hz);
    Announce(hz);
}

void StopTone() {
    // A speaker already silent is not announced again.
    if (Speaker.Divisor == 0) return;
    Speaker.Divisor = 0;
    Announce(0);
}

void DelayMs(uint32_t ms) {
    if (ms == 0) return;
    // Time moves first, so the sleep has an absolute target and late wake-ups do not add up over
    // many delays.
    AdvanceProgramTime(static_cast<int64_t>(ms) * 1000);
    PresentScreen();
    CurrentHost().SleepUntil(ProgramTimeMicros());
}
