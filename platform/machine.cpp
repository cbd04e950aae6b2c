/*
 * Holds the state of the one emulated machine in a single static object. StartMachine has to run
 * before the functions that reach the host, since they dereference a pointer that is null until
 * then.
 */
#include "machine.h"

#include <algorithm>

#include "console.h"
#include "keyboard.h"
#include "speaker.h"
#include "video.h"

namespace {

struct MachineState {
    Host* TheHost = nullptr;
    MachineConfig Config;
    int64_t ProgramTime = 0;
};

MachineState Machine;

}  // namespace

void StartMachine(Host& host) {
    Machine.TheHost = &host;
    Machine.Config = host.Configuration();
    // A host that asks for 60 rows gets 50, and one that asks for 0 gets 1.
    Machine.Config.ConsoleRows = std::clamp(Machine.Config.ConsoleRows, 1, MaxScreenRows);
    Machine.ProgramTime = host.NowMicros();
    ResetVideo();
    ResetConsole();
    ResetKeyboard();
    ResetSpeaker();
}

Host& CurrentHost() { return *Machine.TheHost; }
const MachineConfig& CurrentConfig() { return Machine.Config; }

int64_t ProgramTimeMicros() { return Machine.ProgramTime; }
void AdvanceProgramTime(int64_t micros) { Machine.ProgramTime += micros; }

void CatchUpWithHostClock() {
    const int64_t now = Machine.TheHost->NowMicros();
    // Moves forward only: with program time at 5000 and the host at 4000, it stays 5000.
    if (now > Machine.ProgramTime) Machine.ProgramTime = now;
}

void PresentScreen() { Machine.TheHost->Present(CurrentScreenView()); }
