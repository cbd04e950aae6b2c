// Where the PC speaker's tones can go on this machine: its input event device, or the console's
// tone when that device is someone else's; and, when neither serves, why in words a user can act on.
#pragma once

#include <cerrno>
#include <string>
#include <string_view>

// The event device of the input device named "PC Speaker" in a copy of /proc/bus/input/devices
// ("/dev/input/eventN"); empty when the list has none.
std::string SpeakerEventDeviceIn(std::string_view devicesList);

// What was found out about this process and the speaker, for the choice of the way.
struct PcSpeakerFacts {
    std::string Device;        // the event device found or given; empty when none was found
    int LookupError = ENOENT;  // errno of finding the device; 0 when it is there
    bool NotADevice = false;   // a file or directory, never written over
    int OpenError = 0;         // errno of opening the device for writing; 0 when it opened
    int Fd = -1;               // the device opened for writing, for the caller to use or close
    std::string Permissions;   // the device's owner, group and mode, as a message shows them
    bool VirtualConsole = false;     // the controlling terminal is a Linux virtual console
    bool ConsoleToneAllowed = false; // and this process may sound its tone
};

struct PcSpeakerRoute {
    enum class Way { EventDevice, ConsoleTone, None };
    Way How = Way::None;
    std::string Device;   // the event device, also when the console's tone serves instead
    std::string Problem;  // Way::None: why, one line without "sound:"
};

PcSpeakerRoute ChoosePcSpeakerRoute(const PcSpeakerFacts& facts);

// The facts of this machine: the device given (empty: look in /proc/bus/input/devices, then for
// the *-event-spkr link in /dev/input/by-path), opened for writing, and the controlling terminal.
PcSpeakerFacts FindPcSpeakerFacts(const std::string& givenDevice);
