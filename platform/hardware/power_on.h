// Power-on: the machine put on a host with every device in its start state.
#pragma once

#include "platform/host/host.h"

// Starts the machine afresh on a host: every device of the emulated PC is reset.
void StartMachine(Host& host);
