/*
 * Checks that rendering a song straight to samples gives what the speaker would sound if the
 * interpreter played it, and that the rendered audio files have the right format, length and sound
 * or are refused with the right message. The first tests collect samples from RenderSong and hold
 * them against a second path: the song played on a scripted host, whose log of speaker changes
 * RenderSpeakerLog turns into samples. The later ones write files through RenderSongToFile or the
 * whole mld command and read them back with libsndfile. Files the tests write go into a
 * TempDirectory of the test's own.
 */
#include <gtest/gtest.h>

#include <sndfile.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "mld/commands/audio_formats.h"
#include "mld/commands/song_render.h"
#include "platform/dos/files.h"
#include "platform/sound/square_renderer.h"
#include "platform/testhost/scripted_host.h"
#include "song/song_interpreter.h"
#include "tests/unit/mld/mld_run.h"
#include "tests/unit/temp_directory.h"

namespace {

// The lookup gives a pointer, so the name has to be one FindAudioFormat knows.
const AudioFormat& Wav = *FindAudioFormat("wav");

// The song played by the interpreter on the scripted host, its speaker log rendered afterwards.
std::vector<int16_t> PlayedOnTheScriptedHost(const std::filesystem::path& song, int rate) {
    ScriptedHost host;
    // The host starts in the song's own directory, which lets the file be opened below by its bare
    // name.
    host.Config.StartDirectory = song.parent_path().string();
    host.Run([&] {
        TextFile file;
        FileOpenRead(file, song.filename().string());
        PlaySongLines(file);
    });
    // The log is rendered up to the host's clock at the end of the run, not to the last speaker
    // change, so a wait that ends the song still yields its silent samples.
    return RenderSpeakerLog(host.SpeakerChanges(), 0, host.NowMicrosValue(), rate);
}

// RenderSong hands over the samples in parts, which are joined here in the order they come. A
// failed render is recorded but does not stop the test: the caller still gets whatever parts
// arrived, and the summary through rendered.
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
        // Cases 6 and 7 both fall to the default, so about a quarter of the lines are plain tones
        // within range.
        switch (random() % 8) {
        case 0: song += ";comment"; break;
        case 1: song += "WAIT " + std::to_string(random() % 60); break;
        // Frequencies from 0 to 4199 and lengths from 0 to 339, so zeros and values beyond the
        // player's limits occur too.
        case 2: song += "TONE " + std::to_string(random() % 4200) + " " + std::to_string(random() % 340); break;
        // Low frequencies of 30 to 129 Hz, on both sides of the 45 Hz limit, and lengths of 0 to
        // 4; the comment holds a verb that must not be taken for one.
        case 3: song += "TONE " + std::to_string(30 + random() % 100) + " " + std::to_string(random() % 5) + " ;wait"; break;
        case 4: song += "tone$" + std::to_string(100 + random() % 800) + " 7"; break;
        case 5: song += "text without a verb"; break;
        // 45 + 0..4005 gives 45 to 4050 Hz, both ends included.
        default: song += "TONE " + std::to_string(45 + random() % 4006) + " " + std::to_string(1 + random() % 40); break;
        }
        // One line in four ends in a bare line feed, so both line endings are met within one song.
        song += random() % 4 == 0 ? "\n" : "\r\n";
    }
    return song;
}

// Whatever the song, mld's samples are the samples of the speaker as the player drives it.
TEST(MldRender, SamplesOfRandomSongsAreThoseOfThePlayer) {
    TempDirectory directory;
    // A fixed seed makes the generator give the same numbers in each run, so a failure can be
    // repeated.
    std::mt19937 random(20261223);
    for (int round = 0; round < 60; ++round) {
        const std::string song = RandomSong(random);
        directory.Write("SONG.MLD", song);
        // 44100 makes 44.1 samples a millisecond and 48000 exactly 48, so times that fall between
        // two samples are tried as well as those that fall on one.
        const int rate = round % 3 == 0 ? 44100 : 48000;
        RenderedSong rendered;
        const std::vector<int16_t> samples = Rendered(directory.File("SONG.MLD"), rate, rendered);
        const std::vector<int16_t> expected = PlayedOnTheScriptedHost(directory.File("SONG.MLD"), rate);
        ASSERT_EQ(samples.size(), expected.size()) << song;
        // Compared inside EXPECT_TRUE so that a failure shows the song's text rather than two long
        // lists of samples.
        EXPECT_TRUE(samples == expected) << song;
        EXPECT_EQ(rendered.Samples, static_cast<int64_t>(samples.size()));
    }
}

TEST(MldRender, SampleSongsAndTheirLength) {
    const std::filesystem::path examples = std::filesystem::path(MELODIUM_SOURCE_DIR) / "examples";
    // A song added to examples/ is tested without a change here; it has to render without failure
    // and last longer than zero.
    for (const auto& entry : std::filesystem::directory_iterator(examples)) {
        RenderedSong rendered;
        const std::vector<int16_t> samples = Rendered(entry.path(), 48000, rendered);
        EXPECT_TRUE(samples == PlayedOnTheScriptedHost(entry.path(), 48000)) << entry.path();
        // At 48000 Hz there are 48 samples to 1000 microseconds: 250000 microseconds make 12000
        // samples.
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
    // Lengths are in hundredths of a second, 80 samples each at 8000 Hz: 1000, 10 and 5 of them
    // make 80000, 800 and 400.
    ASSERT_EQ(samples.size(), 80000u + 800u + 400u);
    int firstSound = -1;
    int lastSound = -1;
    for (int i = 0; i < static_cast<int>(samples.size()); ++i) {
        // Only the outermost samples that are not zero count; -1 would mean that there was no
        // sound at all.
        if (samples[static_cast<std::size_t>(i)] == 0) continue;
        if (firstSound < 0) firstSound = i;
        lastSound = i;
    }
    EXPECT_EQ(firstSound, 80000);
    // The tone fills samples 80000 to 80000 + 800 - 1, and the 400 after it are silent.
    EXPECT_EQ(lastSound, 80799);
}

TEST(MldRender, WavFileAndFailures) {
    TempDirectory directory;
    directory.Write("SONG.MLD", "TONE 440 10\r\n");
    const std::string wav = directory.File("song.wav").string();
    ASSERT_FALSE(RenderSongToFile(directory.File("SONG.MLD").string(), wav, Wav, 22050).Failed);
    // libsndfile wants the format field zero when it opens a file for reading, hence the empty
    // braces.
    SF_INFO info{};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.samplerate, 22050);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // 10 hundredths at 22050 Hz are 2205 frames, and with one channel a frame is one sample.
    EXPECT_EQ(info.frames, 2205);
    sf_close(file);

    // A song that cannot be read leaves no file; a WAV that cannot be made says why.
    using Messages = std::vector<std::string>;
    const std::string missing = directory.File("none.wav").string();
    const MldResult<RenderedSong> noSong = RenderSongToFile(directory.File("NONE.MLD").string(), missing, Wav, 48000);
    EXPECT_TRUE(noSong.Failed);
    EXPECT_EQ(noSong.Messages, Messages{directory.File("NONE.MLD").string() + ": no such file"});
    EXPECT_FALSE(std::filesystem::exists(missing));
    // A directory given as the song fails as well. The same output name serves again, which works
    // because the failure before it left no file there.
    EXPECT_TRUE(RenderSongToFile(directory.Path.string(), missing, Wav, 48000).Failed);
    EXPECT_FALSE(std::filesystem::exists(missing));
    const MldResult<RenderedSong> noWav =
        RenderSongToFile(directory.File("SONG.MLD").string(), directory.File("no/such.wav").string(), Wav, 48000);
    EXPECT_TRUE(noWav.Failed);
    EXPECT_EQ(noWav.Messages, Messages{directory.File("no/such.wav").string() + ": No such file or directory"});
    // Rendering a song over itself would destroy it.
    const MldResult<RenderedSong> overItself =
        RenderSongToFile(directory.File("SONG.MLD").string(), directory.File("./SONG.MLD").string(), Wav, 48000);
    // The output is spelled with an extra "./", so the refusal has to come from both paths naming
    // one file, not from their text being equal.
    EXPECT_TRUE(overItself.Failed);
    EXPECT_EQ(overItself.Messages,
              Messages{directory.File("./SONG.MLD").string() + ": is the input itself; it is left as it is"});
    EXPECT_EQ(directory.Read("SONG.MLD"), "TONE 440 10\r\n");
}

// An audio file as libsndfile reads it back.
struct ReadBack {
    SF_INFO Info{};
    std::vector<int16_t> Samples;
};

// For mono files only: the buffer has one sample for each frame, while sf_readf_short writes one
// for each channel. If the file does not open, the failure is recorded and an empty result
// returned.
ReadBack ReadAudio(const std::filesystem::path& path) {
    ReadBack read;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &read.Info);
    if (file == nullptr) {
        // With no handle to ask, the null argument makes libsndfile tell the error of the last
        // failed open.
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return read;
    }
    read.Samples.resize(static_cast<std::size_t>(read.Info.frames));
    // The first resize makes room for the frames the header announces; this one cuts the buffer to
    // those really decoded.
    read.Samples.resize(static_cast<std::size_t>(sf_readf_short(file, read.Samples.data(), read.Info.frames)));
    sf_close(file);
    return read;
}

// The sum of squares ignores sign and small shifts in time, so it can compare sounds whose samples
// differ one by one. It is summed in double because loud samples would soon overflow an int.
double Energy(const std::vector<int16_t>& samples) {
    double sum = 0;
    for (const int16_t sample : samples) sum += static_cast<double>(sample) * sample;
    return sum;
}

// Each format by OUT's extension, at a rate of its own: FLAC holds the WAV's samples one for one, a
// lossy format the song's length within 10 ms (MP3's encoder delay and padding taken off by the
// decoder, from the header the encoder writes) and about its sound.
TEST(MldRender, EveryFormatHoldsTheSongAtItsLength) {
    TempDirectory directory;
    // Lengths that fill no codec's frames evenly.
    directory.Write("SONG.MLD", CrLfLines({"TONE 440 10", "WAIT 3", "TONE 1000 7", "TONE 300 1"}));
    const std::string song = directory.File("SONG.MLD").string();
    struct Case {
        std::string Out;
        int Rate;
        int Format;
        bool Lossless;
    };
    const Case cases[] = {
        {"song.flac", 22050, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true},
        {"song.FLAC", 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true},
        {"song.ogg", 44100, SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
        {"song.opus", 16000, SF_FORMAT_OGG | SF_FORMAT_OPUS, false},
        {"song.opus", 48000, SF_FORMAT_OGG | SF_FORMAT_OPUS, false},
        {"song.mp3", 22050, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, false},
        {"song.mp3", 48000, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Out + " at " + std::to_string(c.Rate));
        const std::string rate = std::to_string(c.Rate);
        // The WAV at the case's own rate is what the other format is measured against. Each case
        // replaces the WAV of the one before, which needs no --force since it is of the same kind.
        const MldRun wav = RunMldCommand({"render", "--rate", rate, song, directory.File("song.wav").string()});
        ASSERT_EQ(wav.Code, 0) << wav.Err;
        const MldRun run = RunMldCommand({"render", "--rate", rate, song, directory.File(c.Out).string()});
        ASSERT_EQ(run.Code, 0) << run.Err;
        const ReadBack expected = ReadAudio(directory.File("song.wav"));
        const ReadBack got = ReadAudio(directory.File(c.Out));
        EXPECT_EQ(got.Info.format, c.Format);
        EXPECT_EQ(got.Info.samplerate, c.Rate);
        EXPECT_EQ(got.Info.channels, 1);
        // The song lasts 10 + 3 + 7 + 1 = 21 hundredths. Adding 50 before dividing by 100 rounds
        // to the nearest sample: at 22050 Hz, 4630.5 becomes 4631.
        ASSERT_EQ(expected.Samples.size(), static_cast<std::size_t>(c.Rate * 21 + 50) / 100);  // 0.21 s
        if (c.Lossless) {
            EXPECT_TRUE(got.Samples == expected.Samples);
            continue;
        }
        EXPECT_NEAR(static_cast<double>(got.Samples.size()), static_cast<double>(expected.Samples.size()),
                    c.Rate / 100.0);
        EXPECT_NEAR(Energy(got.Samples) / Energy(expected.Samples), 1.0, 0.05);
    }
}

// --format wins over the extension; a format takes only its own rates, and says which.
TEST(MldRender, FormatOptionAndTheRatesAFormatTakes) {
    TempDirectory directory;
    directory.Write("SONG.MLD", "TONE 440 10\r\n");
    const std::string song = directory.File("SONG.MLD").string();
    const std::string out = directory.File("song.wav").string();
    ASSERT_EQ(RunMldCommand({"render", "--format", "flac", song, out}).Code, 0);
    // libsndfile tells the format from the contents, so the .wav name cannot hide what was
    // written.
    EXPECT_EQ(ReadAudio(out).Info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // Any other name is a WAV, as before there were formats.
    ASSERT_EQ(RunMldCommand({"render", song, directory.File("song.audio").string()}).Code, 0);
    EXPECT_EQ(ReadAudio(directory.File("song.audio")).Info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    struct Case {
        // The options first, then the name of the output as the last element.
        std::vector<std::string> Arguments;
        std::string Problem;
    };
    const Case cases[] = {
        {{"--rate", "44100", "x.opus"}, "opus takes a rate of 8000, 12000, 16000, 24000 or 48000, not 44100"},
        {{"--rate", "11025", "--format", "opus", "x.wav"},
         "opus takes a rate of 8000, 12000, 16000, 24000 or 48000, not 11025"},
        {{"--rate", "96000", "x.Mp3"},
         "mp3 takes a rate of 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000, not 96000"},
        {{"--format", "aac", "x.wav"}, "--format must be wav, flac, ogg, opus or mp3"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"render", song};
        // The options go between "render" and the song, and the last element is left out because
        // it needs the directory before it: "--rate 44100 x.opus" becomes render --rate 44100
        // SONG.MLD x.opus, with full paths.
        arguments.insert(arguments.begin() + 1, c.Arguments.begin(), c.Arguments.end() - 1);
        arguments.push_back(directory.File(c.Arguments.back()).string());
        const MldRun run = RunMldCommand(arguments);
        // Code 2 marks a command line that cannot be used, followed by the usage text; a render
        // that fails for the sake of its files gives 1.
        EXPECT_EQ(run.Code, 2);
        EXPECT_TRUE(run.Err.starts_with("mld: " + c.Problem + "\nUsage: ")) << run.Err;
        EXPECT_FALSE(std::filesystem::exists(directory.File(c.Arguments.back())));
    }
}

// An existing OUT of another kind is kept unless --force, whatever the format; one of its own kind,
// or an empty one, is replaced.
TEST(MldRender, AnOutOfAnotherKindIsKeptUnlessForced) {
    TempDirectory directory;
    directory.Write("SONG.MLD", "TONE 440 10\r\n");
    const std::string song = directory.File("SONG.MLD").string();
    // A format added to the list is covered without a change here, as long as it takes a rate of
    // 8000.
    for (const AudioFormat& format : AudioFormats()) {
        SCOPED_TRACE(format.Name);
        const std::string out = directory.File("out." + std::string(format.Name)).string();
        // WAV serves as the other kind for every format but itself, which gets FLAC.
        const std::string other = directory.File(format.Name == "wav" ? "other.flac" : "other.wav").string();
        ASSERT_EQ(RunMldCommand({"render", "--rate", "8000", song, other}).Code, 0);
        const std::string otherBytes = TempDirectory::ReadPath(other);
        // The file's name now promises one format while its bytes are of another, so the refusal
        // below has to rest on the contents.
        std::filesystem::copy_file(other, out, std::filesystem::copy_options::overwrite_existing);
        MldRun run = RunMldCommand({"render", "--rate", "8000", song, out});
        EXPECT_EQ(run.Code, 1);
        EXPECT_EQ(run.Err, "mld: " + out +
                               ": exists and is not a file of this kind; it is left as it is (--force replaces it)\n");
        EXPECT_EQ(TempDirectory::ReadPath(out), otherBytes);
        ASSERT_EQ(RunMldCommand({"render", "--rate", "8000", "--force", song, out}).Code, 0);
        const std::string ownBytes = TempDirectory::ReadPath(out);
        EXPECT_NE(ownBytes, otherBytes);
        EXPECT_TRUE(format.IsOwnKind(ownBytes, true));
        EXPECT_FALSE(format.IsOwnKind(otherBytes, true));
        // After the forced render the file is of its own kind, so the same command that was
        // refused above now succeeds.
        run = RunMldCommand({"render", "--rate", "8000", song, out});
        EXPECT_EQ(run.Code, 0) << run.Err;
        // Emptied again in each round, as the render of the round before filled it. Its extension
        // names no format, so --format has to.
        directory.Write("out.empty", "");
        EXPECT_EQ(RunMldCommand({"render", "--format", std::string(format.Name), "--rate", "8000", song,
                                 directory.File("out.empty").string()})
                      .Code,
                  0);
    }
}

}  // namespace
