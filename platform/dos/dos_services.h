// Resets the DOS-side services (video BIOS, mouse driver, files, names, heap) to their power-on
// state; programs get that at start, tests call it with StartMachine.
#pragma once

void ResetDosServices();
