// The emulated PC's own bookkeeping: which host it runs on, its configuration and program time.
#pragma once

#include <cstdint>

#include "host.h"

// Starts the machine afresh on a host: every platform module is reset to its power-on state.
void StartMachine(Host& host);

Host& CurrentHost();
const MachineConfig& CurrentConfig();

// Program time in microseconds since the host clock's zero. Delays advance it by exactly their
// length; waiting for input lets it catch up with the host clock.
int64_t ProgramTimeMicros();
void AdvanceProgramTime(int64_t micros);
void CatchUpWithHostClock();

// Shows the screen on the host; called before every wait.
void PresentScreen();
