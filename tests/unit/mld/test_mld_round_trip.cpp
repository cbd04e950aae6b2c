#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "mld/commands/song_render.h"
#include "platform/dos/files.h"
#include "platform/host/host.h"
#include "platform/testhost/scripted_host.h"
#include "song/song_interpreter.h"
#include "tests/sound/sample_analysis.h"
#include "tests/unit/mld/mld_run.h"
#include "tests/unit/temp_directory.h"

namespace {

// A note of the tune as the test wrote it, with its exact place.
struct ExactNote {
    double Hz;             // equal-tempered, moved into 45..4050 by octaves
    double StartMicros;
    double EndMicros;      // of its sounding part
};

double FoldedHz(double hz) {
    while (std::lround(hz) < 45) hz *= 2;
    while (std::lround(hz) > 4050) hz /= 2;
    return hz;
}

// Several minutes of PLAY music: tempo changes, lengths with dots, all three articulations, rests,
// octaves from the lowest (moved up into range) to the highest.
std::string RandomPlayTune(std::mt19937& random, std::vector<ExactNote>& notes, double& endMicros) {
    std::string text;
    double at = 0;
    int tempo = 120;
    double sounding = 7.0 / 8.0;
    const char* names[] = {"C", "C#", "D", "E-", "E", "F", "F+", "G", "A-", "A", "B-", "B"};
    for (int i = 0; i < 900; ++i) {
        if (i % 40 == 0) {
            tempo = 60 + static_cast<int>(random() % 196);
            text += "T" + std::to_string(tempo);
            const int mode = static_cast<int>(random() % 3);
            text += mode == 0 ? "MN" : mode == 1 ? "ML" : "MS";
            sounding = mode == 0 ? 7.0 / 8.0 : mode == 1 ? 1.0 : 3.0 / 4.0;
        }
        const int lengths[] = {2, 4, 8, 16};
        const int length = lengths[random() % 4];
        const int dots = length >= 4 ? static_cast<int>(random() % 3) : 0;
        const double micros = 240e6 / (tempo * length) * std::pow(1.5, dots);
        const bool rest = random() % 10 == 0;
        if (rest) {
            text += "P" + std::to_string(length) + std::string(static_cast<std::size_t>(dots), '.');
        } else {
            const int octave = static_cast<int>(random() % 7);
            const int semitone = static_cast<int>(random() % 12);
            text += "O" + std::to_string(octave) + names[semitone] + std::to_string(length) +
                    std::string(static_cast<std::size_t>(dots), '.');
            const double hz = FoldedHz(440.0 * std::pow(2.0, ((octave - 3) * 12 + semitone - 9) / 12.0));
            // A note struck again at once: the one before gives a hundredth to a silence.
            if (!notes.empty() && notes.back().Hz == hz && notes.back().EndMicros == at) notes.back().EndMicros -= 10000;
            notes.push_back({hz, at, at + micros * sounding});
        }
        at += micros;
    }
    endMicros = at;
    return text;
}

TEST(MldRoundTrip, ImportedTunePlaysOnItsExactScheduleAndPitch) {
    std::mt19937 random(20261224);
    std::vector<ExactNote> notes;
    double tuneMicros = 0;
    const std::string tune = RandomPlayTune(random, notes, tuneMicros);
    ASSERT_GT(tuneMicros, 180e6);  // several minutes

    const MldRun imported = RunMldCommand({"import", "-"}, tune + "\n");
    ASSERT_EQ(imported.Code, 0) << imported.Err;
    TempDirectory directory;
    directory.Write("TUNE.MLD", imported.Out);
    // Every line of an imported song does what its verb says.
    EXPECT_EQ(RunMldCommand({"check", directory.File("TUNE.MLD").string()}).Code, 0);

    ScriptedHost host;
    host.Config.StartDirectory = directory.Path.string();
    host.Run([] {
        TextFile song;
        FileOpenRead(song, "TUNE.MLD");
        PlaySongLines(song);
    });
    const std::vector<PlayedTone>& tones = host.Tones();
    ASSERT_EQ(tones.size(), notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // What the speaker makes of the exact frequency: its divisor rounds high notes by some hertz.
        const double speakerHz = TimerClockHz / std::floor(TimerClockHz / notes[i].Hz);
        EXPECT_NEAR(static_cast<double>(TimerClockHz) / tones[i].Divisor, speakerHz, 1.0) << "note " << i;
        EXPECT_LE(std::abs(static_cast<double>(tones[i].StartMs) * 1000 - notes[i].StartMicros), 5000) << "note " << i;
        EXPECT_LE(std::abs(static_cast<double>(tones[i].EndMs) * 1000 - notes[i].EndMicros), 5000) << "note " << i;
    }
    EXPECT_LE(std::abs(static_cast<double>(host.NowMicrosValue()) - tuneMicros), 5000);

    // The samples of the longest notes sound at the speaker's frequency.
    constexpr int Rate = 16000;
    std::vector<int16_t> samples;
    ASSERT_FALSE(RenderSong(directory.File("TUNE.MLD").string(), Rate, [&](std::span<const int16_t> part) {
                     samples.insert(samples.end(), part.begin(), part.end());
                 }).Failed);
    int measured = 0;
    for (std::size_t i = 0; i < tones.size() && measured < 6; ++i) {
        if (tones[i].EndMs - tones[i].StartMs < 500 || tones[i].Hz > 2000) continue;
        const int64_t first = tones[i].StartMs * Rate / 1000 + 40;
        const int64_t last = tones[i].EndMs * Rate / 1000 - 40;
        const double hz = static_cast<double>(TimerClockHz) / tones[i].Divisor;
        EXPECT_NEAR(MeasureHz(samples, first, last, Rate), hz, hz * 2e-3) << "note " << i;
        ++measured;
    }
    EXPECT_EQ(measured, 6);
}

}  // namespace
