#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/fuzz/mld_import_target.h"
#include "tests/unit/fuzz_pieces.h"

namespace {

std::string Import(const std::string& bytes) {
    return ImportBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A short fuzzing run on every test, from a fixed seed: tunes of both formats built from pieces
// that are sound alone and at the limits of each field, several to an input, half of the inputs
// with random bytes among the pieces.
TEST(MldImportFuzz, RandomTunesImportWithinTheRules) {
    std::mt19937 random(20261222);
    const char* defaults[] = {"d=1,", "d=4,", "d=32,", "d=64,", "o=0,", "o=4,", "o=9,", "b=1,", "b=63,", "b=900,", " "};
    const char* notes[] = {"a,", "8c#.,", "1p,", "32e7,", "h,", "p,", "b9,", "c0,", "1a.,", "64g#4,", " ,", "tone "};
    const char* commands[] = {"T32 ", "T255 ", "L1 ", "L64 ", "O0 ", "O6 ", "< ", "> ", "A ", "C# ", "D-8 ", "E+. ",
                              "B.. ", "N0 ", "N1 ", "N84 ", "P1 ", "P64. ", "ML ", "MS ", "MN ", "MF ", "\t"};
    const char* lineEnds[] = {"\r\n", "\n", "\r", "\r\n\r\n"};
    for (int round = 0; round < 3000; ++round) {
        const bool noisy = random() % 2 == 0;
        std::string bytes(1, static_cast<char>(random() % 3));
        const int tunes = 1 + static_cast<int>(random() % 3);
        for (int tune = 0; tune < tunes; ++tune) {
            if (random() % 2 == 0)
                bytes += RandomPieces(random, notes, 4, noisy) + ":" + RandomPieces(random, defaults, 6, noisy) + ":" +
                         RandomPieces(random, notes, 20, noisy);
            else
                bytes += RandomPieces(random, commands, 30, noisy);
            bytes += lineEnds[random() % std::size(lineEnds)];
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
        // A tab after a note went into its warning on stderr.
        "\x02P\nP\nDD\n\xbe\x02\n\xc6\nD\n\"\x01" + std::string(7, '\0') + "\n\"\n\n O0L7 BBDEDEE\n\xc6\nD\nD\x02\n\xc6"
        "DDeeeeeeeed\nD\nD\re\re\reee\r\nD\re\re\r\nD\nD\re\re\nD\x02\n\xc6\nD\"\n\n\"\n\n O0L7 BBDEDEE\n\xc6\nD"
        "\nD\x02\n\xc6\nD*\reee\r\n\n\n O0L7 BD\te\re\rB",
    };
    for (const std::string& bytes : found) EXPECT_EQ(Import(bytes), "");
}

}  // namespace
