/*
 * Leaves the program through the host, and holds one procedure for an outside ending and one for a
 * crash, each cleared when taken.
 */
#include "platform/hardware/exit.h"

#include <atomic>
#include <cstdlib>

#include "platform/hardware/machine.h"
#include "platform/hardware/video.h"

namespace {

struct ExitState {
    EndingProcedure Ending = nullptr;
    // Read by a signal handler of any thread.
    std::atomic<CrashProcedure> Crash{nullptr};
};

ExitState Exit;

}  // namespace

void ExitProgram(uint8_t code) {
    PresentScreen();
    CurrentHost().Exit(code);
    std::abort();  // a host always leaves
}

void SetEndingProcedure(EndingProcedure procedure) { Exit.Ending = procedure; }

std::string RunEndingProcedure() {
    const EndingProcedure procedure = Exit.Ending;
    // Cleared before the call, so an ending that arrives during the procedure does not run it
    // again.
    Exit.Ending = nullptr;
    return procedure != nullptr ? procedure() : std::string();
}

void SetCrashProcedure(CrashProcedure procedure) { Exit.Crash.store(procedure); }

const char* RunCrashProcedure() {
    // The atomic exchange hands the procedure to just one of several threads crashing together.
    const CrashProcedure procedure = Exit.Crash.exchange(nullptr);
    return procedure != nullptr ? procedure() : nullptr;
}
