// INT 10h, the CGA status port and the interrupt flag, as the configured adapter answers them.
#pragma once

#include <cstdint>

#include "platform/dos/registers.h"

void ResetVideoBios();  // machine start

// Functions 0Fh, 03h, 02h, 01h, 1130h and the adapter probes 1C00h, 1200h/BL=32h, 12h/BL=10h.
void VideoBios(Registers& registers);

// Port 3DAh: bit 0 while the display is not drawing, bit 3 in the vertical retrace. The emulated
// beam moves on with every read, so a program's wait loops always end.
uint8_t RetraceStatus();
uint32_t RetraceStatusReads();  // for tests of the snow-free paths

void DisableInterrupts();
void EnableInterrupts();
bool InterruptsEnabled();
