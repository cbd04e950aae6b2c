#include "platform/hardware/power_on.h"

#include <algorithm>

#include "platform/hardware/console.h"
#include "platform/hardware/exit.h"
#include "platform/hardware/keyboard.h"
#include "platform/hardware/machine.h"
#include "platform/hardware/speaker.h"
#include "platform/hardware/video.h"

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
