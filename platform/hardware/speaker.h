// The PC speaker on timer channel 2, and the millisecond delay.
#pragma once

#include <cstdint>

void ResetSpeaker();  // machine start

// Starts a square wave of TimerClockHz div (TimerClockHz div hz); below 19 Hz nothing changes.
void StartTone(uint16_t hz);
void StopTone();
// Advances program time by exactly ms and sleeps until the host clock reaches it.
void DelayMs(uint32_t ms);
