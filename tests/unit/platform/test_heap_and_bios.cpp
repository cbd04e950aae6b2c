/*
 * Runs the DOS heap and the video BIOS on a scripted host and checks what a program would see of
 * them. Each test sets up the host first, with its heap size or adapter where that matters, and
 * makes its calls inside the function given to Run. Results are read back through other calls,
 * such as the largest free block after a release, and once from the host itself after Run has
 * returned.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/hardware/console.h"
#include "platform/dos/heap.h"
#include "platform/testhost/scripted_host.h"
#include "platform/dos/video_bios.h"

namespace {

TEST(Heap, LargestFreeBlockFollowsAllocationsAndReleases) {
    ScriptedHost host;
    host.Config.HeapBytes = 4096;
    host.Run([] {
        EXPECT_EQ(LargestFreeBlock(), 4096u);
        void* a = HeapAllocate(1000);
        void* b = HeapAllocate(1000);
        void* c = HeapAllocate(1000);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(c, nullptr);
        // Each 1000 byte request takes 1008 bytes of the heap, so three leave 4096 - 3024 = 1072,
        // too few for 2000.
        EXPECT_EQ(HeapAllocate(2000), nullptr);
        HeapRelease(b);
        EXPECT_EQ(LargestFreeBlock(), 4096u - 3 * 1008);  // the tail is the largest
        HeapRelease(a);
        EXPECT_EQ(LargestFreeBlock(), 2016u);  // a and b merged
        // c has free space on both sides, so its release must join all three: 2016 + 1008 + 1072 =
        // 4096.
        HeapRelease(c);
        EXPECT_EQ(LargestFreeBlock(), 4096u);
        HeapRelease(nullptr);
    });
}

TEST(Heap, FreePagesGoBackWhileUsedBlocksKeepTheirBytes) {
    // Blocks that share pages with free space around them: a page given back past a free block's
    // edge, or a size record of a used block lost, would show here.
    ScriptedHost host;
    host.Config.HeapBytes = 1u << 16;
    host.Run([] {
        std::vector<void*> blocks;
        for (int i = 0; i < 40; ++i) blocks.push_back(HeapAllocate(1000));
        // The fill is i + 1, never 0, so a kept block whose page came back zeroed would fail the
        // count below.
        for (std::size_t i = 0; i < blocks.size(); ++i) std::memset(blocks[i], static_cast<int>(i + 1), 1000);
        for (std::size_t i = 0; i < blocks.size(); ++i)
            if (i % 10 != 0) HeapRelease(blocks[i]);
        ReturnFreeHeapPages();
        for (std::size_t i = 0; i < blocks.size(); i += 10) {
            const auto* bytes = static_cast<const unsigned char*>(blocks[i]);
            EXPECT_EQ(std::count(bytes, bytes + 1000, static_cast<unsigned char>(i + 1)), 1000) << "block " << i;
        }
        // Nine released neighbours make a run of 9 * 1008 = 9072 bytes, so this may land on pages
        // just given back; filling it shows they can be used again.
        void* again = HeapAllocate(8000);
        ASSERT_NE(again, nullptr);
        std::memset(again, 0x5A, 8000);
        for (std::size_t i = 0; i < blocks.size(); i += 10) HeapRelease(blocks[i]);
        HeapRelease(again);
        EXPECT_EQ(LargestFreeBlock(), 1u << 16);
    });
}

TEST(VideoBios, ModeCursorAndRows) {
    struct Case {
        VideoAdapter Adapter;
        uint8_t Mode;
        uint8_t RowsDl;  // 1130h answer, left 0 where no EGA or VGA answers
    };
    const Case cases[] = {{VideoAdapter::Mda, 7, 0}, {VideoAdapter::Cga, 3, 0}, {VideoAdapter::Ega, 3, 24}, {VideoAdapter::Vga, 3, 24}};
    for (const Case& c : cases) {
        ScriptedHost host;
        host.Config.Adapter = c.Adapter;
        host.Run([&] {
            Registers r;
            r.SetAH(0x0F);
            VideoBios(r);
            EXPECT_EQ(r.AL(), c.Mode);
            EXPECT_EQ(r.BH(), 0);
            // Clearing the registers matters here: an adapter that does not answer 1130h leaves DL
            // at this 0.
            r = {};
            r.AX = 0x1130;
            VideoBios(r);
            EXPECT_EQ(r.DL(), c.RowsDl);

            r = {};
            r.SetAH(0x02);
            // The BIOS counts from 0 and CursorRow and CursorColumn from 1, so row 24, column 79
            // reads as 25 and 80.
            r.DX = Registers::Pair(24, 79);
            VideoBios(r);
            EXPECT_EQ(CursorColumn(), 80);
            EXPECT_EQ(CursorRow(), 25);
            r = {};
            r.SetAH(0x01);
            r.CX = 0x2000;  // hidden
            VideoBios(r);
            r = {};
            r.SetAH(0x03);
            VideoBios(r);
            EXPECT_EQ(r.DX, Registers::Pair(24, 79));
            EXPECT_EQ(r.CH() & 0x0F, 0);
            EXPECT_EQ(r.CL() & 0x0F, 0);
        });
        EXPECT_EQ(host.CursorStart() & 0x20, 0x20);
    }
}

TEST(VideoBios, RetraceWaitsAlwaysEnd) {
    ScriptedHost host;
    host.Run([] {
        for (int i = 0; i < 1000; ++i) {
            while (RetraceStatus() & 1) {
            }
            while (!(RetraceStatus() & 1)) {
            }
        }
        // Each round reads the status at least twice, once per loop, so 1000 rounds need 2000
        // reads even if no wait ever repeats.
        EXPECT_GT(RetraceStatusReads(), 2000u);
    });
}

}  // namespace
