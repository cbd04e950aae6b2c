/*
 * Plays 400 random songs from one temporary directory through PlaySongBytes, which has to report
 * broken rules itself, as nothing is compared here.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/fuzz/song_player_target.h"
#include "tests/unit/temp_directory.h"

namespace {

// A short fuzzing run on every test: song-like lines mixed with noise, from a fixed seed.
TEST(SongFuzz, RandomSongsStayWithinTheRules) {
    TempDirectory directory;
    // The standard fixes this generator's sequence, so a failing round comes back on the next run.
    std::mt19937 random(20261222);
    const char* pieces[] = {"TONE", "tone", "WAIT", "wait", " ", "  ", "$", "-", "+", "440", "0",
                            "32767", "32768", "99999", "$FFFF", "4050", "45", "320", "1", ";",
                            "\r\n", "\n", "\r", "\x1a", "\t", "Hz", "\xff", "\x00"};
    for (int round = 0; round < 400; ++round) {
        std::string bytes;
        // From 0 to 199 parts, so an empty song can occur; about one part in eight is a random
        // byte.
        const int count = static_cast<int>(random() % 200);
        for (int i = 0; i < count; ++i) {
            if (random() % 8 == 0)
                bytes += static_cast<char>(random() % 256);
            else
                bytes += pieces[random() % std::size(pieces)];
        }
        PlaySongBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), directory.Path.string());
    }
}

}  // namespace
