/*
 * Types random keys into the song editor over random songs and stops at the first fault it
 * reports. Each of the 2000 rounds makes a song and up to 255 keys, packs them into one byte
 * string for EditSongBytes and expects an empty answer. One generator feeds all the rounds, so one
 * draw more or less changes every round after it.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/fuzz/song_editor_target.h"
#include "tests/unit/fuzz_pieces.h"
#include "tests/unit/temp_directory.h"

namespace {

// Packs the input as the number of keys in one byte, the song, then the keys. More than 255 keys
// would wrap the number.
std::string Edit(const std::string& song, const std::string& keys, const TempDirectory& directory) {
    const std::string bytes = static_cast<char>(keys.size()) + song + keys;
    return EditSongBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), directory.Path);
}

std::string Printable(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        // Unsigned, or to_string would show the bytes from 128 up as negative numbers.
        const auto byte = static_cast<unsigned char>(c);
        text += byte >= 32 && byte < 127 ? std::string(1, c) : "\\x" + std::to_string(byte) + " ";
    }
    return text;
}

// A short fuzzing run on every test: song lines and the editor's own keys mixed with noise, from a
// fixed seed.
TEST(SongEditorFuzz, RandomEditsStayWithinTheRules) {
    TempDirectory directory;
    std::mt19937 random(20261222);
    const char* songPieces[] = {"TONE 440 10", "WAIT 5", ";", "word", "abcdefghijklmnopqrstuvwxyz0123456789",
                                " ", "    ", ".", "\r\n", "\r\n", "\n", "\r", "\x1a", "\t"};
    const uint8_t keyPieces[] = {'a', 'Z', '5', ' ', ' ', ';', '.', KeyCode::Enter, KeyCode::Enter,
                                 KeyCode::Backspace, KeyCode::Del, KeyCode::Ins, KeyCode::CtrlY, KeyCode::Home,
                                 KeyCode::End, KeyCode::Up, KeyCode::Down, KeyCode::Left, KeyCode::Right,
                                 KeyCode::PgUp, KeyCode::PgDn, KeyCode::CtrlLeft, KeyCode::CtrlRight,
                                 KeyCode::AltR, KeyCode::AltP, KeyCode::AltH, KeyCode::AltJ, KeyCode::AltS};
    for (int round = 0; round < 2000; ++round) {
        std::string song;
        // Now and then a song of more lines than the editor keeps.
        const int lines = random() % 20 == 0 ? 760 : static_cast<int>(random() % 40);
        // Up to seven pieces a line; some are line ends themselves, so the song can have more
        // lines than counted here.
        for (int i = 0; i < lines; ++i) song += RandomPieces(random, songPieces, 8) + "\r\n";
        std::string keys;
        const int count = static_cast<int>(random() % 256);
        for (int i = 0; i < count; ++i)
            keys += static_cast<char>(random() % 10 == 0 ? random() % 256 : keyPieces[random() % std::size(keyPieces)]);
        const std::string fault = Edit(song, keys, directory);
        ASSERT_EQ(fault, "") << "song: " << Printable(song) << "\nkeys: " << Printable(keys);
    }
}

}  // namespace
