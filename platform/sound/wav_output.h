// MELODIUM_SOUND=wav:FILE: the speaker as a 16-bit mono WAV file at 48000 Hz, written in real time.
// The file runs on the system clock, so every sample lies exactly where its stamp puts it.
#pragma once

#include <memory>
#include <string>

#include "platform/sound/sound_output.h"

constexpr int WavSampleRate = 48000;
// How far behind the clock the writer stays, so that a change made late still lands on its sample.
constexpr int64_t WavLatencyMicros = 200000;

// Only a missing name, an empty file or a WAV file takes a recording (FILE may name a song by
// mistake), and only while no other recording holds it (a lock); anything else (a file this user
// cannot read, a FIFO, a device, a directory) is refused at once, without blocking or writing.

// Sample 0 of the file lies at the moment of opening. On failure returns null and sets problem to
// the reason.
std::unique_ptr<SoundOutput> OpenWavOutput(const std::string& path, std::string& problem);
// Why path would not take a recording, found without writing anything; empty when it would.
std::string WavRecordingRefusal(const std::string& path);
