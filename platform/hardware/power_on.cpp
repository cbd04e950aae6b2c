#include "power_on.h"

#include <algorithm>

#include "console.h"
#include "exit.h"
#include "keyboard.h"
#include "machine.h"
#include "speaker.h"
#include "video.h"

void StartMachine(Host& host) {
    MachineConfig config = host.Configuration();
    // The video memory holds at most MaxScreenRows rows, whatever the host asks for.
    config.ConsoleRows = std::clamp(config.ConsoleRows, 1, MaxScreenRows);
    AttachHost(host, config);
    ResetVideo();
    ResetConsole();
    ResetKeyboard();
    ResetSpeaker();
    SetEndingProcedure(nullptr);
    SetCrashProcedure(nullptr);
}
