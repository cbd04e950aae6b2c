// Where the PC speaker's sound goes: the ALSA device, a WAV file or nowhere, as MELODIUM_SOUND says.
#pragma once

#include <memory>
#include <string>

#include "host.h"

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Every speaker change, in order, from the program's thread. Stamps are program time on the
    // host clock (CLOCK_MONOTONIC, microseconds): the computed deadline of the change.
    virtual void Change(const SpeakerChange& change) = 0;
    // How long before its stamp a song's change should be made: an output that renders ahead of
    // the clock takes a change made later only by moving it (and what follows) later.
    virtual int64_t LeadMicros() const { return 0; }
    // Plays out what is due, completes the file or releases the device. Called once on every exit
    // path (never from a signal handler); the output is unusable afterwards.
    virtual void Finish() = 0;
    // After Finish: why the output stopped before the end (a recording that could not go on), for
    // stderr; empty when it did not.
    virtual std::string Failure() const { return {}; }
};

// setting: the value of MELODIUM_SOUND (nullptr or empty means "alsa"). When the output cannot be
// had, returns a silent output and sets problem to a one-line reason for stderr.
std::unique_ptr<SoundOutput> OpenSoundOutput(const char* setting, std::string& problem);
