#include <gtest/gtest.h>

#include <sndfile.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "mld/commands/song_render.h"
#include "platform/dos/files.h"
#include "platform/sound/square_renderer.h"
#include "platform/testhost/scripted_host.h"
#include "song/song_interpreter.h"
#include "tests/unit/temp_directory.h"

namespace {

// The song played by the interpreter on the scripted host, its speaker log rendered afterwards.
std::vector<int16_t> PlayedOnTheScriptedHost(const std::filesystem::path& song, int rate) {
    ScriptedHost host;
    host.Config.StartDirectory = song.parent_path().string();
    host.Run([&] {
        TextFile file;
        FileOpenRead(file, song.filename().string());
        PlaySongLines(file);
    });
    return RenderSpeakerLog(host.SpeakerChanges(), 0, host.NowMicrosValue(), rate);
}

std::vector<int16_t> Rendered(const std::filesystem::path& song, int rate, RenderedSong& rendered) {
    std::vector<int16_t> samples;
    const MldResult<RenderedSong> done = RenderSong(song.string(), rate, [&](std::span<const int16_t> part) {
        samples.insert(samples.end(), part.begin(), part.end());
    });
    EXPECT_FALSE(done.Failed);
    rendered = done.Output;
    return samples;
}

// Song-like lines, in and out of range, with comments, text and verbs in odd places.
std::string RandomSong(std::mt19937& random) {
    std::string song;
    const int lines = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < lines; ++i) {
        switch (random() % 8) {
        case 0: song += ";comment"; break;
        case 1: song += "WAIT " + std::to_string(random() % 60); break;
        case 2: song += "TONE " + std::to_string(random() % 4200) + " " + std::to_string(random() % 340); break;
        case 3: song += "TONE " + std::to_string(30 + random() % 100) + " " + std::to_string(random() % 5) + " ;wait"; break;
        case 4: song += "tone$" + std::to_string(100 + random() % 800) + " 7"; break;
        case 5: song += "text without a verb"; break;
        default: song += "TONE " + std::to_string(45 + random() % 4006) + " " + std::to_string(1 + random() % 40); break;
        }
        song += random() % 4 == 0 ? "\n" : "\r\n";
    }
    return song;
}

// Whatever the song, mld's samples are the samples of the speaker as the player drives it.
TEST(MldRender, SamplesOfRandomSongsAreThoseOfThePlayer) {
    TempDirectory directory;
    std::mt19937 random(20261223);
    for (int round = 0; round < 60; ++round) {
        const std::string song = RandomSong(random);
        directory.Write("SONG.MLD", song);
        const int rate = round % 3 == 0 ? 44100 : 48000;
        RenderedSong rendered;
        const std::vector<int16_t> samples = Rendered(directory.File("SONG.MLD"), rate, rendered);
        const std::vector<int16_t> expected = PlayedOnTheScriptedHost(directory.File("SONG.MLD"), rate);
        ASSERT_EQ(samples.size(), expected.size()) << song;
        EXPECT_TRUE(samples == expected) << song;
        EXPECT_EQ(rendered.Samples, static_cast<int64_t>(samples.size()));
    }
}

TEST(MldRender, SampleSongsAndTheirLength) {
    const std::filesystem::path examples = std::filesystem::path(MELODIUM_SOURCE_DIR) / "examples";
    for (const auto& entry : std::filesystem::directory_iterator(examples)) {
        RenderedSong rendered;
        const std::vector<int16_t> samples = Rendered(entry.path(), 48000, rendered);
        EXPECT_TRUE(samples == PlayedOnTheScriptedHost(entry.path(), 48000)) << entry.path();
        EXPECT_EQ(rendered.Samples, rendered.PlayedMicros * 48 / 1000) << entry.path();
        EXPECT_GT(rendered.PlayedMicros, 0) << entry.path();
    }
}

// A wait longer than the renderer's pieces, a tone at its end, and the song's own length.
TEST(MldRender, LongWaitThenToneAtTheRightSample) {
    TempDirectory directory;
    directory.Write("SONG.MLD", "WAIT 1000\r\nTONE 440 10\r\nWAIT 5\r\n");
    RenderedSong rendered;
    const std::vector<int16_t> samples = Rendered(directory.File("SONG.MLD"), 8000, rendered);
    ASSERT_EQ(samples.size(), 80000u + 800u + 400u);
    int firstSound = -1;
    int lastSound = -1;
    for (int i = 0; i < static_cast<int>(samples.size()); ++i) {
        if (samples[static_cast<std::size_t>(i)] == 0) continue;
        if (firstSound < 0) firstSound = i;
        lastSound = i;
    }
    EXPECT_EQ(firstSound, 80000);
    EXPECT_EQ(lastSound, 80799);
}

TEST(MldRender, WavFileAndFailures) {
    TempDirectory directory;
    directory.Write("SONG.MLD", "TONE 440 10\r\n");
    const std::string wav = directory.File("song.wav").string();
    ASSERT_FALSE(RenderSongToWav(directory.File("SONG.MLD").string(), wav, 22050).Failed);
    SF_INFO info{};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.samplerate, 22050);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(info.frames, 2205);
    sf_close(file);

    // A song that cannot be read leaves no file; a WAV that cannot be made says why.
    using Messages = std::vector<std::string>;
    const std::string missing = directory.File("none.wav").string();
    const MldResult<RenderedSong> noSong = RenderSongToWav(directory.File("NONE.MLD").string(), missing, 48000);
    EXPECT_TRUE(noSong.Failed);
    EXPECT_EQ(noSong.Messages, Messages{directory.File("NONE.MLD").string() + ": no such file"});
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(RenderSongToWav(directory.Path.string(), missing, 48000).Failed);
    EXPECT_FALSE(std::filesystem::exists(missing));
    const MldResult<RenderedSong> noWav =
        RenderSongToWav(directory.File("SONG.MLD").string(), directory.File("no/such.wav").string(), 48000);
    EXPECT_TRUE(noWav.Failed);
    EXPECT_EQ(noWav.Messages, Messages{directory.File("no/such.wav").string() + ": No such file or directory"});
    // Rendering a song over itself would destroy it.
    const MldResult<RenderedSong> overItself =
        RenderSongToWav(directory.File("SONG.MLD").string(), directory.File("./SONG.MLD").string(), 48000);
    EXPECT_TRUE(overItself.Failed);
    EXPECT_EQ(overItself.Messages,
              Messages{directory.File("./SONG.MLD").string() + ": is the input itself; it is left as it is"});
    EXPECT_EQ(directory.Read("SONG.MLD"), "TONE 440 10\r\n");
}

}  // namespace
