// The INT 33h mouse driver over the mouse hardware that the host reports.
#pragma once

#include "platform/dos/registers.h"

// True when the INT 33h vector is set and its handler is more than a bare IRET.
bool MouseServiceInstalled();
// Functions 0 (reset), 3 (buttons and position), 4 (set position), 5 (press count).
void MouseDriver(Registers& registers);
