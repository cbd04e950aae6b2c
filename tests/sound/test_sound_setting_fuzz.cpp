#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/fuzz/sound_setting_target.h"
#include "tests/unit/fuzz_pieces.h"

namespace {

// A short fuzzing run on every test: pieces of settings and of the devices list mixed with noise,
// from a fixed seed.
TEST(SoundSettingFuzz, RandomSettingsAndDevicesLists) {
    std::mt19937 random(20261224);
    const char* pieces[] = {"alsa", "pcspkr", "wav", "none", ":", "\0", "\n", "\n\n", "I: Bus=0010\n",
                            "N: Name=\"PC Speaker\"\n", "N: Name=\"", "H: Handlers=", "kbd ", "event", "12",
                            " ", "=", "\x1b", "/", "\xff"};
    for (int round = 0; round < 20000; ++round) {
        const std::string bytes = RandomPieces(random, pieces, 16);
        const std::string fault =
            ReadSoundSettingAndDevices(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ASSERT_EQ(fault, "") << "bytes: \"" << bytes << "\"";
    }
}

}  // namespace
