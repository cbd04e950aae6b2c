#include "platform/sound/square_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <numbers>
#include <ostream>
#include <string>

#include "platform/host/host.h"
#include "tests/sound/sample_analysis.h"

namespace {

constexpr int Rate = 48000;

uint16_t DivisorOf(int hz) { return static_cast<uint16_t>(TimerClockHz / hz); }
double SoundingHz(int hz) { return static_cast<double>(TimerClockHz) / DivisorOf(hz); }

SpeakerChange Start(int64_t micros, int hz) { return {micros, DivisorOf(hz), static_cast<uint16_t>(hz)}; }
SpeakerChange Stop(int64_t micros) { return {micros, 0, 0}; }

struct ExpectedTone {
    int64_t First;
    int64_t Last;
    int Hz;
};

struct RenderCase {
    std::string Name;
    std::vector<SpeakerChange> Changes;
    int64_t EndMicros;
    std::vector<Burst> Bursts;       // where sound is; zeros everywhere else
    std::vector<ExpectedTone> Tones; // stretches of one frequency
};

std::vector<RenderCase> RenderCases() {
    std::vector<RenderCase> cases = {
        {"SingleTone", {Start(10000, 440), Stop(110000)}, 150000, {{480, 5279}}, {{480, 5279, 440}}},
        {"ToneAfterTone",
         {Start(10000, 440), Start(60000, 880), Stop(110000)},
         150000,
         {{480, 5279}},
         {{480, 2879, 440}, {2880, 5279, 880}}},
        {"StopAndStartOnOneStamp",
         {Start(10000, 440), Stop(60000), Start(60000, 660), Stop(110000)},
         150000,
         {{480, 5279}},
         {{480, 2879, 440}, {2880, 5279, 660}}},
        {"Wait",
         {Start(10000, 440), Stop(110000), Start(310000, 440), Stop(410000)},
         450000,
         {{480, 5279}, {14880, 19679}},
         {{480, 5279, 440}, {14880, 19679, 440}}},
        {"LowestSongTone", {Start(0, 45), Stop(500000)}, 520000, {{0, 23999}}, {{0, 23999, 45}}},
        {"HighestSongTone", {Start(0, 4050), Stop(100000)}, 120000, {{0, 4799}}, {{0, 4799, 4050}}},
        {"StampsBetweenSamples", {Start(10010, 1000), Stop(20011)}, 30000, {{480, 960}}, {{480, 960, 1000}}},
    };
    // One-hundredth notes, each followed by a one-hundredth wait.
    RenderCase hundredths{"HundredthNotes", {}, 110000, {}, {}};
    const int notes[] = {523, 659, 784, 1047, 2093};
    for (int i = 0; i < 5; ++i) {
        hundredths.Changes.push_back(Start(i * 20000, notes[i]));
        hundredths.Changes.push_back(Stop(i * 20000 + 10000));
        hundredths.Bursts.push_back({i * 960, i * 960 + 479});
        hundredths.Tones.push_back({i * 960, i * 960 + 479, notes[i]});
    }
    cases.push_back(hundredths);
    return cases;
}

void PrintTo(const RenderCase& c, std::ostream* out) { *out << c.Name; }

class RenderCaseTest : public testing::TestWithParam<RenderCase> {};

TEST_P(RenderCaseTest, OnsetsEndsAndFrequencies) {
    const RenderCase& c = GetParam();
    const std::vector<int16_t> samples = RenderSpeakerLog(c.Changes, 0, c.EndMicros, Rate);
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(c.EndMicros * Rate / 1000000));

    const std::vector<Burst> bursts = FindBursts(samples);
    ASSERT_EQ(bursts.size(), c.Bursts.size());
    for (std::size_t i = 0; i < bursts.size(); ++i) {
        EXPECT_EQ(bursts[i].First, c.Bursts[i].First) << "burst " << i;
        EXPECT_EQ(bursts[i].Last, c.Bursts[i].Last) << "burst " << i;
        // A tone starts rising on its sample: the step just off 0 there, the top of the wave soon after.
        const int16_t* first = samples.data() + bursts[i].First;
        EXPECT_GT(first[0], 0) << "burst " << i;
        EXPECT_GT(*std::max_element(first, first + 8), SquareAmplitude / 2) << "burst " << i;
    }
    for (const ExpectedTone& tone : c.Tones) {
        EXPECT_NEAR(MeasureHz(samples, tone.First, tone.Last, Rate), SoundingHz(tone.Hz), SoundingHz(tone.Hz) * 1e-3)
            << tone.Hz << " Hz at " << tone.First;
    }
}

INSTANTIATE_TEST_SUITE_P(Speaker, RenderCaseTest, testing::ValuesIn(RenderCases()),
                         [](const testing::TestParamInfo<RenderCase>& param) { return param.param.Name; });

TEST(SquareRenderer, SampleOfAStampIsTheNearest) {
    struct Case {
        int64_t Micros, Origin;
        int SampleRate;
        int64_t Sample;
    };
    const Case cases[] = {
        {0, 0, 48000, 0},       {10, 0, 48000, 0},        {11, 0, 48000, 1},
        {-11, 0, 48000, -1},    {1000, 0, 48000, 48},     {5001000, 5000000, 48000, 48},
        {1000, 0, 44100, 44},   {3600000000, 0, 48000, 172800000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SampleAtMicros(c.Micros, c.Origin, c.SampleRate), c.Sample) << c.Micros << " us at " << c.SampleRate;
    }
}

TEST(SquareRenderer, TonesTooHighForTheRateAreSilent) {
    for (uint16_t divisor : {uint16_t{1}, uint16_t{40}, uint16_t{59}}) {  // 1.19 MHz, 29.8 kHz, 20.2 kHz
        const std::vector<int16_t> samples = RenderSpeakerLog(std::vector<SpeakerChange>{{0, divisor, 0}}, 0, 10000, Rate);
        EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; })) << divisor;
    }
}

TEST(SquareRenderer, HarmonicsStopBelowTheLimitAndNothingAliases) {
    struct Case {
        int Hz;
        std::vector<int> Sounding;  // odd harmonics that must be there
        std::vector<int> Missing;   // odd harmonics above the limit, whose aliases must not be
    };
    const Case cases[] = {
        {5000, {1, 3}, {5, 7, 9}},
        {1000, {1, 3, 19}, {21, 23, 25, 27}},
        {15000, {1}, {3}},
    };
    for (const Case& c : cases) {
        const std::vector<int16_t> samples = RenderSpeakerLog(std::vector<SpeakerChange>{Start(0, c.Hz)}, 0, 200000, Rate);
        const double hz = SoundingHz(c.Hz);
        for (int k : c.Sounding) {
            // A square's k-th harmonic lies at 4/(pi k) of its amplitude.
            const double expected = 20 * std::log10(4.0 / (std::numbers::pi * k));
            EXPECT_NEAR(LevelDb(samples, 0, 9599, k * hz, Rate), expected, 0.5) << c.Hz << " Hz, harmonic " << k;
        }
        for (int k : c.Missing) {
            const double alias = std::abs(std::remainder(k * hz, static_cast<double>(Rate)));
            EXPECT_LT(LevelDb(samples, 0, 9599, alias, Rate), -80) << c.Hz << " Hz, alias of harmonic " << k;
        }
    }
}

// The floors a steady tone keeps, its lowest song tone and one with few harmonics, at every rate:
// at 48 kHz the 16-bit rounding alone gives about -97 dB above 20 kHz and -89 dB off the harmonics.
// A step too short or too coarse, or a pass band running into the limit, shows in them.
TEST(SquareRenderer, AliasFloorAtEveryRate) {
    struct Case {
        int SampleRate;
        double LimitHz;  // 20 kHz, or 0.45 of a lower rate
        double AboveLimitDb;
    };
    // At 192 kHz the rounding alone spreads -89.8 dB over the band from 20 to 96 kHz.
    const Case cases[] = {{8000, 3600, -90},   {22050, 9922.5, -90}, {44100, 19845, -90},
                          {48000, 20000, -90}, {96000, 20000, -90},  {192000, 20000, -89}};
    for (const Case& c : cases) {
        for (int hz : {45, 3034}) {
            const int64_t micros = 600000 + (int64_t{1} << 19) * 1000000 / c.SampleRate;
            const std::vector<int16_t> samples =
                RenderSpeakerLog(std::vector<SpeakerChange>{Start(0, hz)}, 0, micros, c.SampleRate);
            const AliasFloor floor = MeasureAliasFloor(std::span(samples).subspan(samples.size() / 2), SoundingHz(hz),
                                                       c.SampleRate, c.LimitHz);
            EXPECT_LT(floor.AboveLimitDb, c.AboveLimitDb) << hz << " Hz at " << c.SampleRate;
            EXPECT_LT(floor.OffHarmonicsDb, -85) << hz << " Hz at " << c.SampleRate;
        }
    }
}

TEST(SquareRenderer, BoundariesAddNoEdgeBeyondTheSquaresOwn) {
    // A glide of changes without stops, as the piano's key click and a run of TONE lines make them.
    const std::vector<SpeakerChange> changes = {Start(0, 1000), Start(5000, 50), Start(10000, 440),
                                                Start(60000, 445), Start(110000, 880), Stop(160000)};
    const std::vector<int16_t> samples = RenderSpeakerLog(changes, 0, 170000, Rate);
    auto step = [&](int64_t i) { return std::abs(samples[i] - samples[i - 1]); };
    int ownEdge = 0;  // the steepest step of the 440 Hz stretch: its own edges
    for (int64_t i = 481; i < 2880; ++i) ownEdge = std::max(ownEdge, step(i));
    for (int64_t boundary : {240, 480, 2880, 5280}) {
        EXPECT_LE(step(boundary), ownEdge) << "at sample " << boundary;
    }
    EXPECT_LE(step(7680), ownEdge) << "at the stop";
}

TEST(SquareRenderer, SwingsAroundZero) {
    const std::vector<int16_t> samples =
        RenderSpeakerLog(std::vector<SpeakerChange>{Start(0, 440), Stop(1000000)}, 0, 1000000, Rate);
    double sum = 0;
    for (int16_t s : samples) sum += s;
    EXPECT_LT(std::abs(sum / static_cast<double>(samples.size())), SquareAmplitude * 0.01);
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    EXPECT_NEAR(*high, -*low, SquareAmplitude * 0.01);
    EXPECT_LT(*high, SquareAmplitude * 1.5);  // the overshoot of the edges stays far from clipping
}

// The outputs cut the samples in chunks of their own: an edge's step running past a chunk's end
// goes on in the next one, whatever the chunk's size.
TEST(SquareRenderer, ChunksChangeNoSample) {
    const std::vector<SpeakerChange> changes = {Start(0, 45), Start(100000, 4050), Stop(150000), Start(151000, 1000),
                                                Start(200000, 440), Stop(260000)};
    const StampToSample toSample = [](int64_t micros) { return SampleAtMicros(micros, 0, Rate); };
    const std::vector<int16_t> whole = RenderSpeakerLog(changes, 0, 270000, Rate);
    for (int64_t chunk : {1, 7, 333, 1029, 4096}) {
        SquareRenderer renderer;
        InitSquareRenderer(renderer, Rate);
        std::deque<SpeakerChange> pending(changes.begin(), changes.end());
        std::vector<int16_t> samples(whole.size());
        for (int64_t at = 0; at < static_cast<int64_t>(samples.size()); at += chunk) {
            const int64_t end = std::min(at + chunk, static_cast<int64_t>(samples.size()));
            RenderPendingChanges(renderer, pending, toSample, end, samples.data() + at);
        }
        EXPECT_EQ(samples, whole) << "chunks of " << chunk;
    }
}

TEST(SquareRenderer, ALateChangeTakesEffectAtOnce) {
    SquareRenderer renderer;
    InitSquareRenderer(renderer, Rate);
    std::vector<int16_t> samples(2000);
    std::deque<SpeakerChange> pending;
    const StampToSample toSample = [](int64_t micros) { return SampleAtMicros(micros, 0, Rate); };
    RenderPendingChanges(renderer, pending, toSample, 1000, samples.data());
    pending.push_back(Start(10000, 440));  // sample 480, already passed
    RenderPendingChanges(renderer, pending, toSample, 2000, samples.data() + 1000);
    EXPECT_TRUE(pending.empty());
    const std::vector<Burst> bursts = FindBursts(samples);
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0].First, 1000);
}

}  // namespace
