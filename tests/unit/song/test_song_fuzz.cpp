#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/fuzz/song_player_target.h"
#include "tests/unit/fuzz_pieces.h"
#include "tests/unit/temp_directory.h"

namespace {

// A short fuzzing run on every test: song-like lines mixed with noise, from a fixed seed.
TEST(SongFuzz, RandomSongsStayWithinTheRules) {
    TempDirectory directory;
    std::mt19937 random(20261222);
    const char* pieces[] = {"TONE", "tone", "WAIT", "wait", " ", "  ", "$", "-", "+", "440", "0",
                            "32767", "32768", "99999", "$FFFF", "4050", "45", "320", "1", ";",
                            "\r\n", "\n", "\r", "\x1a", "\t", "Hz", "\xff", "\x00"};
    for (int round = 0; round < 400; ++round) {
        const std::string bytes = RandomPieces(random, pieces, 200);
        PlaySongBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), directory.Path.string());
    }
}

}  // namespace
