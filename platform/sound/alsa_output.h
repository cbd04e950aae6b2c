// MELODIUM_SOUND=alsa or alsa:PCM: the speaker on an ALSA playback device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sound/sound_output.h"

class AlsaOutput : public SoundOutput {
public:
    // From the stamp of the latest tone that began after silence to the moment the device said its
    // first frame would sound, in microseconds; -1 before the first.
    virtual int64_t LastOnsetLatencyMicros() = 0;
};

// On failure returns null and sets problem to the reason.
std::unique_ptr<AlsaOutput> OpenAlsaOutput(const std::string& pcmName, std::string& problem,
                                           SoundLatency latency = SoundLatency::Keys);
