// mld play through an output with a lead of its own: each change must reach it that much before
// its stamp, as a live output that renders ahead of the clock needs.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "mld/commands/song_play.h"
#include "platform/sound/device_clock.h"
#include "platform/sound/sound_output.h"

namespace {

constexpr int64_t LeadMicros = 300000;

struct Arrival {
    SpeakerChange Change;
    int64_t AtMicros;  // when it reached the output
};

class LeadingOutput : public SoundOutput {
public:
    explicit LeadingOutput(std::vector<Arrival>& arrivals) : Arrivals(arrivals) {}
    void Change(const SpeakerChange& change) override { Arrivals.push_back({change, MonotonicMicros()}); }
    int64_t LeadMicros() const override { return ::LeadMicros; }
    void Finish() override {}

private:
    std::vector<Arrival>& Arrivals;
};

TEST(MldPlayLead, EveryChangeComesTheOutputsLeadBeforeItsStamp) {
    std::vector<Arrival> arrivals;
    const std::vector<PlayableSong> song{{"SONG.MLD", "TONE 440 50\r\nTONE 880 50\r\nWAIT 20\r\nTONE 660 40\r\n"}};
    const PageOutcome outcome =
        PlaySongsThrough(std::make_unique<LeadingOutput>(arrivals), song, 1, {}, [](const std::string&) {});
    EXPECT_FALSE(outcome.Failed);
    // The player stops a tone before the next one, at the same moment.
    const std::vector<std::pair<int64_t, int>> expected{{0, 440},      {500000, 0},  {500000, 880},
                                                        {1000000, 0},  {1200000, 660}, {1600000, 0}};
    ASSERT_EQ(arrivals.size(), expected.size());
    const int64_t start = arrivals[0].Change.AtMicros;
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        EXPECT_EQ(arrivals[i].Change.AtMicros - start, expected[i].first) << "change " << i;
        EXPECT_EQ(arrivals[i].Change.RequestedHz, expected[i].second) << "change " << i;
        if (i == 0) continue;  // the first comes as the song starts
        // Never before the lead asks, and before its stamp unless the machine held the program back
        // for the whole lead.
        EXPECT_GE(arrivals[i].AtMicros, arrivals[i].Change.AtMicros - LeadMicros) << "change " << i;
        EXPECT_LT(arrivals[i].AtMicros, arrivals[i].Change.AtMicros) << "change " << i;
    }
}

}  // namespace
