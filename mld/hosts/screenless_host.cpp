/*
 * Describes a machine with no mouse driver, and turns a wait for input or an exit into
 * std::logic_error.
 */
#include "mld/hosts/screenless_host.h"

#include <stdexcept>

MachineConfig ScreenlessHost::Configuration() {
    MachineConfig config;
    config.MouseDriverInstalled = false;
    return config;
}

void ScreenlessHost::WaitForInput() { throw std::logic_error("the program waits for input while playing a song"); }

void ScreenlessHost::Exit(int) { throw std::logic_error("the program ended itself while playing a song"); }
