/*
 * Checks the cursor's position and shape, the row count taken at start-up, and block copies
 * between buffers and video memory. Each test sets up a ScriptedHost, does its work inside
 * host.Run after StartScreen, and keeps results in locals that are checked once the run is over.
 * The host's configuration has to be set before Run, because start-up reads it. Shapes and copies
 * are repeated for several adapters, since the expected values and the waiting differ between
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/testhost/scripted_host.h"
#include "platform/hardware/video.h"
#include "platform/dos/video_bios.h"
#include "toolkit/screen_state.h"
#include "toolkit/screen_writer.h"

namespace {

// Starts the writer as well as the screen state, because the copy tests also need
// ScreenWriter.ScreenBase and FillArea.
void StartScreen() {
    InitScreenWriter();
    InitScreenState();
}

// Includes the shape, so a refused move has to leave all four values as they were.
bool SameCursor(const CursorState& a, const CursorState& b) {
    return a.Column == b.Column && a.Row == b.Row && a.Start == b.Start && a.End == b.End;
}

TEST(ScreenState, StartUpTakesTheConsoleRows) {
    for (const int rows : {25, 43, 50}) {
        ScriptedHost host;
        host.Config.ConsoleRows = rows;
        host.Run(StartScreen);
        EXPECT_EQ(ScreenState.ScreenRows, rows);
        // The attribute stays the same whatever the number of rows: foreground 8 on background 0.
        EXPECT_EQ(ScreenState.ShadowAttr, 8);
    }
}

TEST(ScreenState, CursorPositionRoundTrips) {
    ScriptedHost host;
    std::vector<CursorState> read;
    host.Run([&] {
        StartScreen();
        PlaceCursor(1, 1);
        read.push_back(ReadCursor());
        PlaceCursor(80, 25);
        read.push_back(ReadCursor());
        SetCursorAt(17, 9);
        read.push_back(ReadCursor());
        SetCursorAt(81, 26);  // off the screen: the cursor stays
        read.push_back(ReadCursor());
    });
    // Stops the test here on a wrong count, as the lines below index up to read[3].
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0].Column, 1);
    EXPECT_EQ(read[0].Row, 1);
    EXPECT_EQ(read[1].Column, 80);
    EXPECT_EQ(read[1].Row, 25);
    EXPECT_EQ(read[2].Column, 17);
    EXPECT_EQ(read[2].Row, 9);
    // The position off the screen is ignored rather than limited; limiting 81,26 would have given
    // 80,25.
    EXPECT_TRUE(SameCursor(read[3], read[2]));
    // Asks the host as well, so the test does not rest on ReadCursor agreeing with the calls that
    // set the cursor.
    EXPECT_EQ(host.CursorColumn(), 17);
    EXPECT_EQ(host.CursorRow(), 9);
}

TEST(ScreenState, ShapesFollowTheAdapter) {
    struct Case {
        VideoAdapter Adapter;
        uint8_t InsertStart, InsertEnd, NormalStart, NormalEnd;
    };
    const Case cases[] = {
        {VideoAdapter::Mda, 8, 13, 12, 13},
        {VideoAdapter::Cga, 4, 7, 6, 7},
        {VideoAdapter::Ega, 4, 7, 6, 7},
        {VideoAdapter::Vga, 4, 7, 6, 7},
    };
    for (const Case& c : cases) {
        ScriptedHost host;
        host.Config.Adapter = c.Adapter;
        CursorState insert, normal;
        host.Run([&] {
            StartScreen();
            InsertCursor();
            insert = ReadCursor();
            // Runs last, so the normal shape is the one the host is expected to show after the
            // run.
            NormalCursor();
            normal = ReadCursor();
        });
        const int adapter = static_cast<int>(c.Adapter);
        EXPECT_EQ(insert.Start, c.InsertStart) << adapter;
        EXPECT_EQ(insert.End, c.InsertEnd) << adapter;
        EXPECT_EQ(normal.Start, c.NormalStart) << adapter;
        EXPECT_EQ(normal.End, c.NormalEnd) << adapter;
        EXPECT_EQ(host.CursorStart(), c.NormalStart) << adapter;  // what the host shows
        EXPECT_EQ(host.CursorEnd(), c.NormalEnd) << adapter;
    }
}

TEST(ScreenState, HiddenCursorSavedAndRestoredStaysHidden) {
    ScriptedHost host;
    CursorState saved;
    host.Run([&] {
        StartScreen();
        PlaceCursor(30, 12);
        HideCursor();
        saved = ReadCursor();
        // Moves the cursor and gives it a visible shape, so that the restore below has something
        // to undo.
        PlaceCursor(1, 1);
        InsertCursor();
        SetCursorAt(saved.Column, saved.Row);
        // Restoring 0 and 0 must hide the cursor again, not show one on the top line.
        SetCursorShape(saved.Start, saved.End);
    });
    EXPECT_EQ(saved.Start, 0);
    EXPECT_EQ(saved.End, 0);
    // Bit 0x20 of the start line is the video BIOS's mark for a hidden cursor, while ReadCursor
    // reports such a cursor as 0 and 0.
    EXPECT_TRUE(host.CursorStart() & 0x20) << "the host must be told to hide it";
    EXPECT_EQ(host.CursorColumn(), 30);
    EXPECT_EQ(host.CursorRow(), 12);
}

// Every cell different from its neighbours, in character and attribute.
void FillWithPattern(int rows) {
    uint8_t* memory = VideoMemory(ColourSegment);
    for (int cell = 0; cell < rows * ScreenColumns; ++cell) {
        // The cast keeps the low byte: cell 37 gets 37 * 7 + 1 = 260, stored as 4. One row down
        // adds 80 * 7 = 560, which is 48 in a byte, so vertical neighbours differ too.
        memory[cell * 2] = static_cast<uint8_t>(cell * 7 + 1);
        memory[cell * 2 + 1] = static_cast<uint8_t>(cell * 13 + 5);
    }
}

// Copies MaxScreenRows rows, not just the 25 in use, so a write below the screen shows in a
// comparison.
std::vector<uint8_t> ScreenBytes() {
    const uint8_t* memory = VideoMemory(ColourSegment);
    return {memory, memory + MaxScreenRows * ScreenColumns * 2};
}

TEST(ScreenState, CopyOutAndBackRestoresTheScreen) {
    for (const VideoAdapter adapter : {VideoAdapter::Vga, VideoAdapter::Cga, VideoAdapter::Mda}) {
        ScriptedHost host;
        host.Config.Adapter = adapter;
        std::vector<uint8_t> original, saved, restored;
        uint32_t retraceReads = 0;
        bool interruptsOn = false;
        host.Run([&] {
            StartScreen();
            FillWithPattern(25);
            original = ScreenBytes();
            const uint16_t cells = 25 * ScreenColumns;
            // Two bytes a cell, character and attribute, make 4000 bytes for the 2000 cells.
            saved.assign(cells * 2u, 0);
            const uint32_t readsBefore = RetraceStatusReads();
            CopyFromScreen(ScreenWriter.ScreenBase, saved.data(), cells);
            // Overwrites the whole screen, so the final comparison passes just when the copy back
            // really wrote the cells.
            FillArea(1, 1, 80, 25, 15, 1);
            CopyToScreen(saved.data(), ScreenWriter.ScreenBase, cells);
            retraceReads = RetraceStatusReads() - readsBefore;
            interruptsOn = InterruptsEnabled();
            restored = ScreenBytes();
        });
        const int name = static_cast<int>(adapter);
        // On the MDA too the pattern is written and read through ColourSegment while the copies
        // use ScreenBase, so this relies on both reaching the same emulated memory.
        EXPECT_EQ(restored, original) << name;
        // The buffer holds the cells exactly as video memory does.
        EXPECT_TRUE(std::equal(saved.begin(), saved.end(), original.begin())) << name;
        EXPECT_TRUE(interruptsOn) << name;
        if (adapter == VideoAdapter::Cga) {
            // The count spans the copy out, the fill and the copy back, 2000 cells each, so 6000
            // means at least one read per cell.
            EXPECT_GE(retraceReads, 6000u) << "a CGA waits for each of the 4000 cells";
        } else {
            EXPECT_EQ(retraceReads, 0u) << name;
        }
    }
}

TEST(ScreenState, CopiesStayInsideVideoMemory) {
    for (const VideoAdapter adapter : {VideoAdapter::Vga, VideoAdapter::Cga}) {
        ScriptedHost host;
        host.Config.Adapter = adapter;
        // The 0xAA bytes mark the part of the buffer that the copy must leave alone.
        std::vector<uint8_t> before, after, buffer(200 * 2, 0xAA);
        host.Run([&] {
            StartScreen();
            FillWithPattern(MaxScreenRows);
            before = ScreenBytes();
            // 24 rows of 160 bytes plus 75 cells of 2 bytes make 3990. The screen ends at 4000, so
            // five of the 200 cells asked for remain.
            const ScreenAddress lastCells{ScreenWriter.ScreenBase.Segment, 3990};  // row 25, column 76
            CopyFromScreen(lastCells, buffer.data(), 200);
            const std::vector<uint8_t> fill(200 * 2, 0x11);
            CopyToScreen(fill.data(), lastCells, 200);
            // Neither a count of zero nor an offset at the very end of the segment may change a
            // cell.
            CopyToScreen(fill.data(), ScreenWriter.ScreenBase, 0);
            CopyToScreen(fill.data(), {ScreenWriter.ScreenBase.Segment, 0xFFFE}, 1);
            after = ScreenBytes();
        });
        const int name = static_cast<int>(adapter);
        // Five cells were on the screen; the rest of the buffer is untouched.
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 10, before.begin() + 3990)) << name;
        EXPECT_TRUE(std::all_of(buffer.begin() + 10, buffer.end(), [](uint8_t b) { return b == 0xAA; })) << name;
        std::vector<uint8_t> expected = before;
        // Ten bytes for the five cells that fit; the rows below the screen must keep their
        // pattern.
        std::fill(expected.begin() + 3990, expected.begin() + 4000, 0x11);
        EXPECT_EQ(after, expected) << name;
    }
}

}  // namespace
