// MELODIUM_SOUND=pcspkr[:DEVICE]: the tones on the real PC speaker. A thread of the output makes
// each change at its program time, sleeping to absolute deadlines on the monotonic clock, and one
// that comes late (a key's tone) at once; the speaker is silenced at the start and on every way out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sound/sound_output.h"

// The output's lead: a song's changes are made this far ahead of their stamps, as far as the
// program's thread may wake late on a busy machine, so that each is here before its time.
constexpr int64_t PcSpeakerLeadMicros = 10000;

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
