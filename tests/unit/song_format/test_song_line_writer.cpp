#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song_format/song_line_writer.h"

namespace {

// A tone of hz, or a pause (hz 0), ending at the exact hundredth given.
struct Part {
    int Hz;
    double End;
};

std::vector<std::string> Written(const std::vector<Part>& parts, bool strikeRepeatsAgain) {
    SongLineWriter writer;
    writer.StrikeRepeatsAgain = strikeRepeatsAgain;
    for (const Part& part : parts) {
        if (part.Hz == 0) WritePause(writer, part.End);
        else WriteTone(writer, part.Hz, part.End);
    }
    FinishSongLines(writer);
    return writer.Lines;
}

TEST(SongLineWriter, ANoteStruckAgainIsHeardAgainWithItsOnsetKept) {
    struct Case {
        std::vector<Part> Parts;
        std::vector<std::string> Lines;
    };
    const Case cases[] = {
        {{{440, 50}, {440, 100}}, {"TONE 440 49", "WAIT 1", "TONE 440 50"}},
        {{{440, 50}, {494, 100}}, {"TONE 440 50", "TONE 494 50"}},
        {{{440, 50}, {0, 60}, {440, 100}}, {"TONE 440 50", "WAIT 10", "TONE 440 40"}},
        // A pause too short for a line leaves the tones side by side.
        {{{440, 50}, {0, 50.3}, {440, 100}}, {"TONE 440 49", "WAIT 1", "TONE 440 50"}},
        // One note longer than a line holds stays one.
        {{{440, 500}}, {"TONE 440 320", "TONE 440 180"}},
        {{{440, 500}, {440, 550}}, {"TONE 440 320", "TONE 440 179", "WAIT 1", "TONE 440 50"}},
        {{{440, 321}, {440, 350}}, {"TONE 440 320", "WAIT 1", "TONE 440 29"}},
        // A note of one hundredth keeps it; the next starts a hundredth later and ends in time.
        {{{440, 1}, {440, 50}}, {"TONE 440 1", "WAIT 1", "TONE 440 48"}},
        // ... unless it has one hundredth too: the lines run late until the next one takes it back.
        {{{440, 1}, {440, 2}, {440, 3}, {494, 10}},
         {"TONE 440 1", "WAIT 1", "TONE 440 1", "WAIT 1", "TONE 440 1", "TONE 494 5"}},
        {{{440, 1}, {440, 2}, {0, 5}, {494, 10}}, {"TONE 440 1", "WAIT 1", "TONE 440 1", "WAIT 2", "TONE 494 5"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = Written(c.Parts, true);
        EXPECT_EQ(lines, c.Lines) << c.Lines.front() << " ... " << c.Lines.back();
    }
    // Without the rule (klavir records what it sounded): side by side.
    EXPECT_EQ(Written({{440, 50}, {440, 100}}, false), (std::vector<std::string>{"TONE 440 50", "TONE 440 50"}));
}

TEST(SongLineWriter, ANoteBelowHalfAHundredthGetsNoLine) {
    SongLineWriter writer;
    writer.StrikeRepeatsAgain = true;
    EXPECT_EQ(WriteTone(writer, 440, 10), 10);
    EXPECT_EQ(WriteTone(writer, 494, 10.4), 0);
    // Then the notes on either side meet: struck again.
    EXPECT_EQ(WriteTone(writer, 440, 20), 10);
    EXPECT_EQ(writer.Lines, (std::vector<std::string>{"TONE 440 9", "WAIT 1", "TONE 440 10"}));
}

}  // namespace
