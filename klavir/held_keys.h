// klavir --hold: which of the keys held down sounds on the one speaker. The newest key held
// sounds; releasing it returns to the newest key still held, and releasing another changes
// nothing. A key whose release the terminal does not report sounds for a note's length, and on
// while its repeats keep coming, until two repeat intervals (the longest seen) after the last; a
// newer key ends it. The focus lost, or no event at all for 30 s while a key is held
// (a release that never came), forgets every key held. Pure: it only keeps the keys.
#pragma once

#include <cstdint>
#include <vector>

struct HeldKey {
    uint8_t MakeCode = 0;
    char Key = 0;  // the piano's key, as row 20 shows it
    uint16_t Hz = 0;
    bool ReleaseFollows = false;
    uint32_t Press = 0;  // which press it was: the same key pressed again is another note
};

struct HeldKeys {
    std::vector<HeldKey> Keys;  // oldest first; the last one sounds
    uint32_t Presses = 0;
    int64_t LastEventMicros = 0;
    // The newest key's repeats, when its release is not reported.
    int Arrivals = 0;
    int64_t LastArrivalMicros = 0;
    int64_t LongestRepeatMicros = 0;
    int64_t RepeatsEndMicros = 0;
};

constexpr int64_t HeldKeyForgottenMicros = 30'000'000;

// A press or a repeat of a note key at nowMicros (program time).
void PressHeldKey(HeldKeys& held, const HeldKey& key, int64_t nowMicros);
void ReleaseHeldKey(HeldKeys& held, uint8_t makeCode, int64_t nowMicros);
// Any other event: the keys held are still held.
void NoteOtherKeyEvent(HeldKeys& held, int64_t nowMicros);
void ForgetHeldKeys(HeldKeys& held);
// When the keys held change by themselves (a note without a reported release ends, or 30 s
// passed without an event); -1 while nothing is held.
int64_t HeldKeysDeadline(const HeldKeys& held);
// What that deadline brings, once program time has reached nowMicros.
void ReachHeldKeysDeadline(HeldKeys& held, int64_t nowMicros);
// The key that sounds, or nullptr.
const HeldKey* SoundingKey(const HeldKeys& held);
