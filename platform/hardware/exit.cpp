#include "exit.h"

#include <cstdlib>

#include "machine.h"
#include "video.h"

namespace {

struct ExitState {
    EndingProcedure Ending = nullptr;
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
    Exit.Ending = nullptr;
    return procedure != nullptr ? procedure() : std::string();
}
