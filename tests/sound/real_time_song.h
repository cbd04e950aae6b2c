// A short song played through a sound output as the program plays it: each change is made when the
// clock reaches its stamp. Then the samples that came out are held against the stamps.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/sound/sound_output.h"

struct SongStep {
    int Hz;  // 0: silence
    int64_t Micros;
};

// Tones and waits from 45 to 4050 Hz, one-hundredth notes, a glide without a stop and the piano's
// key click (1000 Hz, then 50 Hz, 5 ms each).
std::vector<SongStep> TestSong();

// Plays steps from startMicros (host clock), each change made leadMicros before its stamp (so a
// thread that wakes late on a busy machine still makes it in time); returns the changes, in order.
std::vector<SpeakerChange> PlayInRealTime(SoundOutput& output, std::span<const SongStep> steps,
                                          int64_t startMicros, int64_t leadMicros = 0);

// Every tone's first and last sample lies within one sample of where its stamps put it, and every
// stretch of one divisor sounds at its frequency.
void ExpectTonesWhereStamped(std::span<const int16_t> samples, std::span<const SpeakerChange> changes,
                             int sampleRate);
