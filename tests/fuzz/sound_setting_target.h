// Reads any bytes as a value of MELODIUM_SOUND and as a copy of the kernel's input devices list.
// Checks what neither may ever give: a reason with a control byte (it goes to the terminal), a
// setting that both names an output and has a problem, or a speaker device other than
// /dev/input/eventN.
// Returns what went wrong, empty when nothing did.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sound/pcspkr_device.h"
#include "platform/sound/sound_output.h"

inline std::string ReadSoundSettingAndDevices(const uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string value = bytes.substr(0, bytes.find('\0'));
    const SoundSetting setting = ParseSoundSetting(value.c_str());
    if (std::any_of(setting.Problem.begin(), setting.Problem.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return "a control byte in \"" + setting.Problem + "\"";
    if (!setting.Problem.empty() && setting.Kind != SoundKind::None) return "an output with a problem";
    const std::string device = SpeakerEventDeviceIn(bytes);
    const std::string_view prefix = "/dev/input/event";
    if (!device.empty() && (!device.starts_with(prefix) || device.size() == prefix.size() ||
                            device.find_first_not_of("0123456789", prefix.size()) != std::string::npos))
        return "device \"" + device + "\"";
    return "";
}
