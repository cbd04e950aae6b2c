// A program for the end-to-end key checks: shows on row 1 how many keystrokes the terminal host has
// delivered and the last one as the BIOS read gives it: "3 0,25" for an extended key (0, then its
// scan code), "4 25" for a character. A period ends it.
#include <string>

#include "platform/hardware/console.h"
#include "platform/hardware/keyboard.h"
#include "platform/terminal/terminal_host.h"

namespace {

void EchoKeys() {
    ClearScreen();
    WriteText("0");
    for (int count = 1;; ++count) {
        const uint8_t character = ReadRawKey();
        const uint8_t scanCode = character == 0 ? ReadRawKey() : 0;
        if (character == '.') return;
        MoveCursor(1, 1);
        ClearToLineEnd();
        std::string shown = std::to_string(count) + " " + std::to_string(character);
        if (character == 0) shown += "," + std::to_string(scanCode);
        WriteText(shown);
    }
}

}  // namespace

int main() { return RunOnTerminal(EchoKeys); }
