// MELODIUM_SOUND=pcspkr[:DEVICE]: the tones on the real PC speaker. A thread of the output makes
// each change at its program time plus a fixed latency, sleeping to absolute deadlines on the
// monotonic clock; the speaker is silenced at the start and on every way out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sound_output.h"

// The program's thread makes a change only once its stamp has passed, and on a busy machine it
// may wake this late; the output's thread keeps every change this far behind its stamp.
constexpr int64_t PcSpeakerLatencyMicros = 10000;

// How a tone reaches the speaker: the input event device or the console's tone.
class SpeakerPort {
public:
    virtual ~SpeakerPort() = default;
    // hz 0 silences. On failure returns false and sets problem to the reason.
    virtual bool Sound(uint16_t hz, std::string& problem) = 0;
};

// The frequency a change asks for, in whole Hz; 0 for silence.
uint16_t ToneHzOf(const SpeakerChange& change);

// device: DEVICE, or empty to find the speaker. On failure returns null and sets problem to the
// reason, in words a user can act on.
std::unique_ptr<SoundOutput> OpenPcSpeakerOutput(const std::string& device, std::string& problem);

// The output on a port of the caller's; name is the device for messages.
std::unique_ptr<SoundOutput> MakePcSpeakerOutput(std::unique_ptr<SpeakerPort> port, const std::string& name);

// Async-signal-safe: silences the speaker of the output in use, for a process that crashes.
void SilencePcSpeakerAfterCrash();
