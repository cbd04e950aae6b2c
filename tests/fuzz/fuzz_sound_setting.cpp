// libFuzzer entry: build with the "fuzz" preset and run build-fuzz/fuzz_sound_setting.
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "tests/fuzz/sound_setting_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fault = ReadSoundSettingAndDevices(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "sound setting: %s\n", fault.c_str());
        abort();
    }
    return 0;
}
