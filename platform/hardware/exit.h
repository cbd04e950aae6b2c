// Leaving the program.
#pragma once

#include <cstdint>

// Ends the program with the exit code given; the screen stays as it is.
[[noreturn]] void ExitProgram(uint8_t code);
