// Where a stamp of program time falls among a sound device's frames. The device's crystal and the
// system clock disagree by up to about 0.2%, so the mapping follows the device: a loop that keeps the
// frames queued in the device at a target adjusts the frames per second of program time.
#pragma once

#include <cstdint>

// The host clock of the stamps: CLOCK_MONOTONIC in microseconds.
int64_t MonotonicMicros();

struct DeviceClock {
    double NominalRate = 48000;  // frames per second the device was opened at
    double TargetFill = 720;     // frames that should be queued in the device after each write
    // Frame AnchorFrame sounds for program time AnchorMicros; later frames follow at FramesPerMicro.
    int64_t AnchorFrame = 0;
    double AnchorMicros = 0;
    double FramesPerMicro = 0.048;
    double RateRatio = 1;       // the device's real rate over the nominal one, as learned so far
    double SmoothedError = 0;   // seconds of fill above the target, low-passed
};

// Stays within this of the nominal rate whatever the measurements say.
constexpr double DeviceRateTolerance = 0.005;

void InitDeviceClock(DeviceClock& clock, double nominalRate, double targetFill);

// Starts (or restarts after a stop or an underrun) the mapping: frame sounds for program time
// micros. The learned rate is kept.
void AnchorDeviceClock(DeviceClock& clock, int64_t frame, int64_t micros);

// The frame nearest to a stamp, and the program time of a frame.
int64_t DeviceFrameAt(const DeviceClock& clock, int64_t micros);
double DeviceMicrosAt(const DeviceClock& clock, int64_t frame);

// From here on frame sounds for program time micros; the rate and the loop's state are kept.
void MoveDeviceClock(DeviceClock& clock, int64_t frame, int64_t micros);

// After a write: nextFrame is the frame to be written next, fill the frames still queued in the
// device, elapsedSeconds the time since the previous report. A device that takes every frame at
// once (fill 0) has no clock to follow and is not tracked.
void TrackDeviceFill(DeviceClock& clock, int64_t nextFrame, double fill, double elapsedSeconds);
