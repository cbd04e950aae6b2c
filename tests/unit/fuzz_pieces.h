// Inputs for the seeded fuzzing runs: pieces of a format, now and then a random byte instead.
#pragma once

#include <random>
#include <span>
#include <string>

// Fewer than limit pieces; when noisy, each one in eight a random byte instead.
inline std::string RandomPieces(std::mt19937& random, std::span<const char* const> pieces, int limit,
                                bool noisy = true) {
    std::string bytes;
    const int count = static_cast<int>(random() % static_cast<unsigned>(limit));
    for (int i = 0; i < count; ++i) {
        if (noisy && random() % 8 == 0)
            bytes += static_cast<char>(random() % 256);
        else
            bytes += pieces[random() % pieces.size()];
    }
    return bytes;
}
