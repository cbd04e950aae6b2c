#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/hardware/console.h"
#include "platform/dos/files.h"
#include "platform/testhost/scripted_host.h"
#include "song/song_interpreter.h"

namespace {

// Every sample song plays every TONE it writes: no line of it is out of range or malformed. Every
// line fits the editor's 40 columns, so that the song loads whole and a save keeps no backup.
TEST(Examples, EverySongPlaysEveryNoteAndFitsTheEditor) {
    const std::filesystem::path examples = std::filesystem::path(MELODIUM_SOURCE_DIR) / "examples";
    int songs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(examples)) {
        std::ifstream in(entry.path());
        std::string line;
        std::size_t toneLines = 0;
        while (std::getline(in, line)) {
            if (line.rfind("TONE", 0) == 0) ++toneLines;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            EXPECT_LE(line.size(), 40u) << entry.path().filename().string() << ": " << line;
        }
        ScriptedHost host;
        host.Config.StartDirectory = examples.string();
        const std::string name = entry.path().filename().string();
        host.Run([&] {
            TextFile song;
            FileOpenRead(song, name);
            ASSERT_EQ(FileIOResult(), 0);
            PlaySongLines(song);
        });
        EXPECT_EQ(host.Tones().size(), toneLines) << name;
        EXPECT_GT(toneLines, 0u) << name;
        ++songs;
    }
    EXPECT_GE(songs, 3);
}

}  // namespace
