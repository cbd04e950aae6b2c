// The emulated PC's own bookkeeping: which host it runs on, its configuration and program time.
#pragma once

#include <cstdint>

#include "platform/host/host.h"

// Puts the machine on a host: takes the configuration and sets program time to its clock. The
// devices are reset by `StartMachine` (power_on.h), which calls this first.
void AttachHost(Host& host, const MachineConfig& config);

// Takes the machine off a host that is going away; nothing happens when it is not the current one.
void DetachHost(const Host& host);
// False before the first start and after a detach: a program that only reads files (mld check)
// runs without a host, and nothing may then ask for one.
bool HostAttached();

Host& CurrentHost();
const MachineConfig& CurrentConfig();

// Program time in microseconds since the host clock's zero. Delays advance it by exactly their
// length; waiting for input lets it catch up with the host clock.
int64_t ProgramTimeMicros();
void AdvanceProgramTime(int64_t micros);
void CatchUpWithHostClock();
