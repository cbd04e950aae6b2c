#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/fuzz/mld_import_target.h"

namespace {

std::string Import(const std::string& bytes) {
    return ImportBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A short fuzzing run on every test: pieces of both formats mixed with noise, from a fixed seed.
TEST(MldImportFuzz, RandomTunesImportWithinTheRules) {
    std::mt19937 random(20261222);
    const char* pieces[] = {"name", "tone", "WAIT", ":", ":", ",", "d=", "o=", "b=", "=", "#", ".", "+", "-",
                            "<", ">", "a", "c", "h", "p", "P", "8", "32", "64", "0", "9", "900", "99999999",
                            "T", "L", "O", "N", "M", "MS", "ML", "255", "84", "PLAY \"", "\"", " ", "\t",
                            "\r\n", "\n", "\r", ";", "\x7f", "\xff"};
    for (int round = 0; round < 3000; ++round) {
        std::string bytes(1, static_cast<char>(random() % 3));
        const int count = static_cast<int>(random() % 60);
        for (int i = 0; i < count; ++i) {
            if (random() % 8 == 0)
                bytes += static_cast<char>(random() % 256);
            else
                bytes += pieces[random() % std::size(pieces)];
        }
        const std::string fault = Import(bytes);
        ASSERT_EQ(fault, "") << "input: \"" << bytes.substr(1) << "\" format " << int(bytes[0]);
    }
}

// Inputs the fuzzer found faults with.
TEST(MldImportFuzz, FoundInputs) {
    const std::string found[] = {
        // Dots multiplied a note's length without end: gigabytes of TONE lines.
        std::string("\0\re", 3) + std::string(48, '.') + "ee\r\r",
        std::string("\0e", 2) + std::string(30, '.'),  // the same, quicker to see
    };
    for (const std::string& bytes : found) EXPECT_EQ(Import(bytes), "");
}

}  // namespace
