/*
 * Keeps the current host, a copy of its configuration and the program time that the devices share.
 * The host is borrowed, not owned, so it must outlive its attachment.
 */
#include "platform/hardware/machine.h"

namespace {

struct MachineState {
    Host* TheHost = nullptr;
    MachineConfig Config;
    int64_t ProgramTime = 0;
};

MachineState Machine;

}  // namespace

void AttachHost(Host& host, const MachineConfig& config) {
    Machine.TheHost = &host;
    Machine.Config = config;
    Machine.ProgramTime = host.NowMicros();
}

void DetachHost(const Host& host) {
    if (Machine.TheHost == &host) Machine.TheHost = nullptr;
}

bool HostAttached() { return Machine.TheHost != nullptr; }

// Needs an attached host; the pointer is not checked.
Host& CurrentHost() { return *Machine.TheHost; }
const MachineConfig& CurrentConfig() { return Machine.Config; }

int64_t ProgramTimeMicros() { return Machine.ProgramTime; }
void AdvanceProgramTime(int64_t micros) { Machine.ProgramTime += micros; }

void CatchUpWithHostClock() {
    const int64_t now = Machine.TheHost->NowMicros();
    // Program time never runs backwards here: when delays have put it ahead of the host clock, it
    // stays.
    if (now > Machine.ProgramTime) Machine.ProgramTime = now;
}
