// What mld's hosts have in common: no screen, no input, and songs that never end the program.
#pragma once

#include "platform/host/host.h"

class ScreenlessHost : public Host {
public:
    MachineConfig Configuration() override;
    // Nothing ever arrives: a program that waits for input or ends itself is not one these hosts
    // can run (it throws std::logic_error).
    void WaitForInput() override;
    bool TakeInput(InputEvent&) override { return false; }
    void Present(const ScreenView&) override {}
    [[noreturn]] void Exit(int code) override;
};
