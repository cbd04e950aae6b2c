#include "exit.h"

#include <cstdlib>

#include "machine.h"
#include "video.h"

void ExitProgram(uint8_t code) {
    PresentScreen();
    CurrentHost().Exit(code);
    std::abort();  // a host always leaves
}
