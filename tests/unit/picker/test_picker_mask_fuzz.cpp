#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "tests/fuzz/picker_mask_target.h"
#include "tests/unit/fuzz_pieces.h"
#include "tests/unit/temp_directory.h"

namespace {

// A short fuzzing run on every test: pieces of paths and patterns mixed with noise, from a fixed
// seed, over a directory with songs and a subdirectory.
TEST(PickerMaskFuzz, RandomMasksSplitAndList) {
    TempDirectory directory;
    std::filesystem::create_directory(directory.File("SUB"));
    for (const char* name : {"SONG.MLD", "tune.mld", "README", "SUB/INNER.MLD"}) directory.Write(name, "x");
    std::mt19937 random(20261222);
    const char* pieces[] = {"C:", "c:", "D:", "Q:", ":", "\\", "\\", "..", ".", "*", "?", "*.MLD", "*.*",
                            "SUB", "sub", "SONG", "ABCDEFGHIJKLMNOP", " ", "/", "\xff", "\x01"};
    for (int round = 0; round < 1500; ++round) {
        const std::string spec = RandomPieces(random, pieces, 12);
        const std::string fault =
            PickWithSpec(reinterpret_cast<const uint8_t*>(spec.data()), spec.size(), directory.Path);
        ASSERT_EQ(fault, "") << "spec: \"" << spec << "\"";
    }
}

}  // namespace
