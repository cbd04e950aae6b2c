/*
 * Draws on an emulated screen and checks exactly which cells changed. Draw fills video memory with
 * a known pattern, runs one operation and lets ChangedRuns turn the difference into a short text,
 * which is compared with the expected one. The DrawCases table goes through this twice, once on a
 * VGA and once on a CGA, where writing also has to wait for the retrace. The remaining tests cover
 * attributes, repeated characters, the CGA's waiting and the settings made at start-up.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/testhost/scripted_host.h"
#include "platform/hardware/video.h"
#include "platform/dos/video_bios.h"
#include "toolkit/screen_writer.h"

namespace {

// Every byte of the emulated video memory, also the part beyond the 25 rows of the screen.
std::vector<uint8_t> AllVideoBytes() {
    const uint8_t* memory = VideoMemory(ColourSegment);
    return {memory, memory + MaxScreenRows * ScreenColumns * 2};
}

// The cells that changed, as runs "(column,row) attribute text", one run per row and attribute.
std::string ChangedRuns(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    std::string runs;
    // Starting at -2 keeps cell 0 from looking like the continuation of an earlier run.
    int lastCell = -2, lastAttribute = -1;
    for (int cell = 0; cell < static_cast<int>(before.size()) / 2; ++cell) {
        const uint8_t character = after[cell * 2], attribute = after[cell * 2 + 1];
        // A skipped cell also ends the run, because the next changed cell no longer follows
        // lastCell directly.
        if (character == before[cell * 2] && attribute == before[cell * 2 + 1]) continue;
        // Column 1 opens a new run even if the cell before it changed. Text from (75,3) that wraps
        // is thus listed as six cells there and the rest from (1,4).
        const bool continues = cell == lastCell + 1 && attribute == lastAttribute && cell % ScreenColumns != 0;
        if (!continues) {
            char head[32];
            // Turns the cell number into positions counted from 1: cell 234 is 2 * 80 + 74, so it
            // prints as (75,3).
            std::snprintf(head, sizeof head, "%s(%d,%d) %02X ", runs.empty() ? "" : " | ",
                          cell % ScreenColumns + 1, cell / ScreenColumns + 1, attribute);
            runs += head;
        }
        // The byte is added as it is, even 0, so expected texts with such bytes are built by Cp
        // from their codes.
        runs += static_cast<char>(character);
        lastCell = cell;
        lastAttribute = attribute;
    }
    return runs;
}

// What one drawing left behind. RetraceReads counts just the status reads made during the drawing,
// not those of the start-up.
struct Drawn {
    std::string Runs;
    uint32_t RetraceReads;
    bool InterruptsOn;
    int CursorColumn, CursorRow;
};

// Draws on a screen filled with a pattern that no operation writes, so every written cell shows.
Drawn Draw(const std::function<void()>& draw, VideoAdapter adapter = VideoAdapter::Vga) {
    ScriptedHost host;
    host.Config.Adapter = adapter;
    Drawn drawn{};
    host.Run([&] {
        InitScreenWriter();
        uint8_t* memory = VideoMemory(ColourSegment);
        for (int at = 0; at < MaxScreenRows * ScreenColumns * 2; at += 2) {
            // A write shows if either byte differs. FillAreaOfOneCell uses attribute 0x70 as well
            // and is still seen, because its blank replaces the '~'.
            memory[at] = '~';
            memory[at + 1] = 0x70;
        }
        // Taken after the fill and before the drawing, so neither the start-up nor the pattern
        // counts as a change.
        const std::vector<uint8_t> before = AllVideoBytes();
        const uint32_t readsBefore = RetraceStatusReads();
        draw();
        drawn = {ChangedRuns(before, AllVideoBytes()), RetraceStatusReads() - readsBefore, InterruptsEnabled(),
                 host.CursorColumn(), host.CursorRow()};
    });
    return drawn;
}

TEST(ScreenWriter, MakeAttrIsUnmasked) {
    struct Case {
        int Foreground, Background;
        uint8_t Attribute;
    };
    // The results match background * 16 plus foreground, cut to a byte: 3 on 17 is 272 + 3 = 275,
    // which leaves 19, or 0x13.
    const Case cases[] = {
        {7, 0, 0x07}, {15, 1, 0x1F}, {8, 0, 0x08}, {0, 7, 0x70},
        {14, 9, 0x9E},   // a background above 7 blinks
        {15, 15, 0xFF},
        {16, 0, 0x10},   // the foreground spills into the background
        {31, 2, 0x3F},
        {3, 16, 0x03},   // the background loses its high bits
        {3, 17, 0x13},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeAttr(c.Foreground, c.Background), c.Attribute) << c.Foreground << " on " << c.Background;
}

TEST(ScreenWriter, RepeatCharCountsAsAByte) {
    // 80 is the longest run. A count above it gives a single character, not a run cut to 80.
    const std::pair<uint8_t, int> cases[] = {{0, 0}, {1, 1}, {79, 79}, {80, 80}, {81, 1}, {255, 1}};
    for (const auto& [count, length] : cases) {
        const String255 repeated = RepeatChar(count, 196);
        EXPECT_EQ(repeated.Str(), std::string(length, '\xC4')) << int(count);
    }
}

// One drawing and its expected result in the format of ChangedRuns. Name also becomes part of the
// test's name, so it has to be unique and made of letters and digits.
struct DrawCase {
    const char* Name;
    std::function<void()> Operation;
    std::string Runs;
};

// Must stand above DrawCases, whose initialiser uses it; objects in one source file are
// initialised in the order of their definitions.
const std::string Digits100 = [] {
    std::string text;
    for (int i = 0; i < 100; ++i) text += static_cast<char>('0' + i % 10);
    return text;
}();

// Box characters by their code page 437 codes.
std::string Cp(std::initializer_list<int> codes) {
    std::string text;
    for (const int code : codes) text += static_cast<char>(code);
    return text;
}
// The parentheses matter: with braces the two arguments would be taken as a list of characters.
std::string Times(int count, int code) { return std::string(count, static_cast<char>(code)); }

// Positions count from 1 and text runs on through memory: column 85 of row 1 is cell 84, so it
// lands at (5,2). Writing stops after row 25. FillArea and lines limit their columns to the
// screen, but a frame does not, so the top edge from (79,24) to column 82 wraps to (1,25).
// Centring halves the spare width and rounds down: 9 characters in 80 columns leave 71, so 35
// blanks go before them and the text starts at column 36.
const std::vector<DrawCase> DrawCases = {
    {"TextOfOneHundredWritesEighty", [] { PutText(1, 5, 0x1F, Digits100); }, "(1,5) 1F " + Digits100.substr(0, 80)},
    {"TextWrapsFromColumn80", [] { PutText(75, 3, 0x1F, "ABCDEFGHIJ"); }, "(75,3) 1F ABCDEF | (1,4) 1F GHIJ"},
    {"EmptyTextWritesNothing", [] { PutText(10, 10, 0x1F, ""); }, ""},
    {"ColouredText", [] { PutColouredText(10, 2, 14, 9, "Hi"); }, "(10,2) 9E Hi"},
    {"ControlAndHighBytesAreCells", [] { PutText(1, 1, 0x07, Cp({0, 13, 250, 255})); }, "(1,1) 07 " + Cp({0, 13, 250, 255})},
    {"LastRowStopsAtTheEndOfTheScreen", [] { PutText(75, 25, 0x1F, "ABCDEFGHIJ"); }, "(75,25) 1F ABCDEF"},
    {"RowBelowTheScreenWritesNothing", [] { PutText(1, 26, 0x1F, "ABC"); }, ""},
    {"RowZeroWritesNothing", [] { PutText(1, 0, 0x1F, "ABC"); }, ""},
    {"Row255WritesNothing", [] { PutText(1, 255, 0x1F, "ABC"); }, ""},
    {"ColumnZeroLosesItsFirstCell", [] { PutText(0, 1, 0x1F, "ABC"); }, "(1,1) 1F BC"},
    {"ColumnBeyond80GoesOnInTheNextRow", [] { PutText(85, 1, 0x1F, "AB"); }, "(5,2) 1F AB"},
    {"FillAreaLowersTheRightColumnTo80", [] { FillArea(78, 2, 100, 3, 15, 1); }, "(78,2) 1F " + Times(3, ' ') + " | (78,3) 1F " + Times(3, ' ')},
    {"FillAreaWithTopBelowBottomWritesNothing", [] { FillArea(1, 5, 10, 4, 15, 1); }, ""},
    {"FillAreaOfOneCell", [] { FillArea(40, 12, 40, 12, 0, 7); }, "(40,12) 70 " + Times(1, ' ')},
    {"FillAreaOfTheWholeScreenStaysOnIt", [] { FillArea(1, 1, 80, 30, 15, 1); },
     [] {
         // Built in a loop because ChangedRuns starts a new run at column 1, which splits the
         // filled screen into 25 runs of 80 blanks. Rows 26 to 30 of the request must not appear.
         std::string runs;
         for (int row = 1; row <= 25; ++row) runs += (row > 1 ? " | (1," : "(1,") + std::to_string(row) + ") 1F " + Times(80, ' ');
         return runs;
     }()},
    {"FrameStyle0IsBlanks", [] { DrawFrame(1, 1, 3, 3, 15, 1, 0); }, "(1,1) 1F " + Times(3, ' ') + " | (1,2) 1F " + Times(1, ' ') + " | (3,2) 1F " + Times(1, ' ') + " | (1,3) 1F " + Times(3, ' ')},
    {"FrameStyle1", [] { DrawFrame(1, 1, 3, 3, 15, 1, 1); },
     "(1,1) 1F " + Cp({218, 196, 191}) + " | (1,2) 1F " + Cp({179}) + " | (3,2) 1F " + Cp({179}) + " | (1,3) 1F " + Cp({192, 196, 217})},
    {"FrameStyle2", [] { DrawFrame(1, 1, 3, 3, 15, 1, 2); },
     "(1,1) 1F " + Cp({201, 205, 187}) + " | (1,2) 1F " + Cp({186}) + " | (3,2) 1F " + Cp({186}) + " | (1,3) 1F " + Cp({200, 205, 188})},
    {"FrameStyle3", [] { DrawFrame(1, 1, 3, 3, 15, 1, 3); },
     "(1,1) 1F " + Cp({214, 196, 183}) + " | (1,2) 1F " + Cp({186}) + " | (3,2) 1F " + Cp({186}) + " | (1,3) 1F " + Cp({211, 196, 189})},
    {"FrameStyle4", [] { DrawFrame(1, 1, 3, 3, 15, 1, 4); },
     "(1,1) 1F " + Cp({213, 205, 184}) + " | (1,2) 1F " + Cp({179}) + " | (3,2) 1F " + Cp({179}) + " | (1,3) 1F " + Cp({212, 205, 190})},
    {"FrameStyle35IsAllHashes", [] { DrawFrame(1, 1, 4, 3, 15, 1, 35); }, "(1,1) 1F #### | (1,2) 1F # | (4,2) 1F # | (1,3) 1F ####"},
    {"FrameStyleTakesItsLowByte", [] { DrawFrame(1, 1, 3, 3, 15, 1, 0x12A); }, "(1,1) 1F *** | (1,2) 1F * | (3,2) 1F * | (1,3) 1F ***"},
    {"FrameTwoColumnsWideHasNoEdgeBetweenCorners", [] { DrawFrame(5, 1, 6, 4, 15, 1, 2); },
     "(5,1) 1F " + Cp({201, 187}) + " | (5,2) 1F " + Cp({186, 186}) + " | (5,3) 1F " + Cp({186, 186}) + " | (5,4) 1F " + Cp({200, 188})},
    {"FrameTwoRowsHighHasNoSides", [] { DrawFrame(1, 1, 5, 2, 15, 1, 1); },
     "(1,1) 1F " + Cp({218, 196, 196, 196, 191}) + " | (1,2) 1F " + Cp({192, 196, 196, 196, 217})},
    {"FilledFrameBlanksItsInside", [] { DrawFilledFrame(1, 1, 4, 3, 15, 1, 1); },
     "(1,1) 1F " + Cp({218, 196, 196, 191}) + " | (1,2) 1F " + Cp({179, 32, 32, 179}) + " | (1,3) 1F " + Cp({192, 196, 196, 217})},
    {"FrameOffTheScreenStaysInVideoMemory", [] { DrawFrame(79, 24, 82, 27, 15, 1, 35); },
     "(79,24) 1F ## | (1,25) 1F ## | (79,25) 1F #"},
    {"LineFromTheSmallerColumn", [] { DrawHorizontalLine(10, 20, 7, 15, 1, 1); }, "(10,7) 1F " + Times(11, 196)},
    {"LineFromTheLargerColumn", [] { DrawHorizontalLine(20, 10, 7, 15, 1, 1); }, "(10,7) 1F " + Times(11, 196)},
    {"LineStaysOnItsRow", [] { DrawHorizontalLine(-5, 100, 7, 15, 1, 2); }, "(1,7) 1F " + Times(80, 205)},
    {"CentredEvenSpare", [] { PutCentredText(1, 80, 1, 15, 1, "0123456789"); }, "(36,1) 1F 0123456789"},
    {"CentredOddSpareFallsRight", [] { PutCentredText(1, 80, 1, 15, 1, "012345678"); }, "(36,1) 1F 012345678"},
    {"CentredInANarrowSpan", [] { PutCentredText(10, 14, 2, 15, 1, "AB"); }, "(11,2) 1F AB"},
    {"CentredTextAsWideAsTheSpan", [] { PutCentredText(10, 14, 2, 15, 1, "ABCDE"); }, "(10,2) 1F ABCDE"},
    {"CentredTextWiderStartsAtLeft", [] { PutCentredText(10, 14, 2, 15, 1, "ABCDEFG"); }, "(10,2) 1F ABCDEFG"},
    {"CentredLongTextIsCutTo80", [] { PutCentredText(1, 80, 3, 15, 1, Digits100); }, "(1,3) 1F " + Digits100.substr(0, 80)},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DrawCase. It shows the name where the parameter is printed.
void PrintTo(const DrawCase& drawCase, std::ostream* out) { *out << drawCase.Name; }

// Holds no state; it ties the TEST_P bodies below to DrawCase, so each body runs once per table
// entry.
class ScreenWriterDrawing : public ::testing::TestWithParam<DrawCase> {};

TEST_P(ScreenWriterDrawing, WritesExactlyTheseCells) {
    const Drawn drawn = Draw(GetParam().Operation);
    EXPECT_EQ(drawn.Runs, GetParam().Runs);
    // A VGA needs no waiting, so even one read of the retrace status is a failure.
    EXPECT_EQ(drawn.RetraceReads, 0u);
    EXPECT_EQ(drawn.CursorColumn, 1);  // the writer never moves the cursor
    EXPECT_EQ(drawn.CursorRow, 1);
}

// A CGA writes the same cells, each after waiting for the retrace, and leaves interrupts on.
TEST_P(ScreenWriterDrawing, SameCellsOnACga) {
    const Drawn drawn = Draw(GetParam().Operation, VideoAdapter::Cga);
    EXPECT_EQ(drawn.Runs, GetParam().Runs);
    // Some cases are expected to write nothing, and those need not wait at all. A single written
    // cell already takes two reads.
    if (!drawn.Runs.empty()) {
        EXPECT_GE(drawn.RetraceReads, 2u);
    }
    // Checked for the empty cases as well, so an operation that returns early must leave
    // interrupts on too.
    EXPECT_TRUE(drawn.InterruptsOn);
}

// The last argument names each test after its case instead of its index, so a failure points
// straight to the table entry.
INSTANTIATE_TEST_SUITE_P(Cases, ScreenWriterDrawing, ::testing::ValuesIn(DrawCases),
                         [](const auto& drawCase) { return std::string(drawCase.param.Name); });

TEST(ScreenWriter, CgaWaitsForTheRetraceBeforeEveryCell) {
    // Exactly one row of text, which makes the bound below 80 cells times two reads, or 160.
    const Drawn drawn = Draw([] { PutText(1, 1, 0x1F, std::string(80, 'x')); }, VideoAdapter::Cga);
    // Each cell needs a read that shows the display busy and one that shows the retrace.
    EXPECT_GE(drawn.RetraceReads, 160u);
    EXPECT_TRUE(drawn.InterruptsOn);
}

TEST(ScreenWriter, StartUpFollowsTheAdapter) {
    struct Case {
        VideoAdapter Adapter;
        const char* Name;
        bool EgaVga;
        bool ColourScreen;
        bool AvoidSnow;
        uint16_t Segment;
    };
    // Just the CGA asks for snow avoidance, and just the MDA has no colour and its own segment.
    // The EGA and VGA rows differ in nothing but the adapter.
    const Case cases[] = {
        {VideoAdapter::Mda, "MDA", false, false, false, MonochromeSegment},
        {VideoAdapter::Cga, "CGA", false, true, true, ColourSegment},
        {VideoAdapter::Ega, "EGA", true, true, false, ColourSegment},
        {VideoAdapter::Vga, "VGA", true, true, false, ColourSegment},
    };
    for (const Case& c : cases) {
        ScriptedHost host;
        host.Config.Adapter = c.Adapter;
        // Starts as the opposite of the expected value, so the check fails if the session does not
        // set it.
        bool egaVga = !c.EgaVga;
        host.Run([&] {
            InitScreenWriter();
            egaVga = DetectEgaVga();
            // Written after the start-up, so the text goes to the segment that was just chosen for
            // this adapter.
            PutText(2, 3, 0x70, "Hi");
        });
        EXPECT_EQ(egaVga, c.EgaVga) << c.Name;
        EXPECT_EQ(ScreenWriter.ColourScreen, c.ColourScreen) << c.Name;
        EXPECT_EQ(ScreenWriter.AvoidSnow, c.AvoidSnow) << c.Name;
        EXPECT_EQ(ScreenWriter.ScreenBase.Segment, c.Segment) << c.Name;
        EXPECT_EQ(ScreenWriter.ScreenBase.Offset, 0) << c.Name;
        // The text starts at column 2, hence the leading blank. The host's own view of the screen
        // is asked here, not the video memory directly.
        EXPECT_EQ(host.RowText(3), " Hi") << c.Name;
        EXPECT_EQ(host.AttrAt(2, 3), 0x70) << c.Name;
    }
}

}  // namespace
