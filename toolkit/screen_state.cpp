/*
 * Holds the screen's row count and shadow attribute in ScreenState, controls the cursor, mostly
 * through the video BIOS, and copies cells between video memory and buffers. Columns and rows
 * count from 1 here and from 0 in the BIOS. ScreenWriter's ColourScreen picks the cursor shapes
 * and its AvoidSnow the way of copying.
 */
#include "toolkit/screen_state.h"

#include <algorithm>
#include <cstring>

#include "platform/hardware/console.h"
#include "platform/dos/registers.h"
#include "platform/hardware/video.h"
#include "platform/dos/video_bios.h"

ScreenStateRecord ScreenState;

namespace {

struct CursorShape {
    uint8_t Start, End;
};

// First and last scan line within the character cell, counted from its top; insert mode gets the
// taller cursor.
constexpr CursorShape ColourInsert{4, 7}, ColourNormal{6, 7};
constexpr CursorShape MonochromeInsert{8, 13}, MonochromeNormal{12, 13};
// Bit 5 of the start line, the high byte, turns the cursor off.
constexpr uint16_t HiddenCursorLines = 0x2000;

uint8_t ActivePage() {
    Registers r;
    r.SetAH(0x0F);
    VideoBios(r);
    return r.BH();
}

// The bytes of count cells from offset that lie inside the screen's video memory.
int BytesOnScreen(uint16_t offset, uint16_t count) {
    // A cell is a character and an attribute byte. With 4000 bytes of memory and an offset of
    // 3990, 10 bytes or 5 cells remain, whatever larger count is asked for; an offset past the end
    // gives 0.
    const int cellsAvailable = std::max(VideoMemoryBytes() - offset, 0) / 2;
    return std::min<int>(count, cellsAvailable) * 2;
}

}  // namespace

void InitScreenState() {
    ScreenState = ScreenStateRecord{};
    ScreenState.ScreenRows = static_cast<uint8_t>(ConsoleRows());
    ScreenState.ShadowAttr = 8;
}

void SetCursorAt(int column, int row) { MoveCursor(column, row); }

CursorState ReadCursor() {
    Registers r;
    r.SetAH(0x03);
    r.SetBH(ActivePage());
    VideoBios(r);
    return {static_cast<uint8_t>(r.DL() + 1), static_cast<uint8_t>(r.DH() + 1),
            static_cast<uint8_t>(r.CH() & 0x0F), static_cast<uint8_t>(r.CL() & 0x0F)};
}

void PlaceCursor(int column, int row) {
    Registers r;
    r.SetAH(0x02);
    r.SetBH(ActivePage());
    r.SetDH(static_cast<uint8_t>(row - 1));
    r.SetDL(static_cast<uint8_t>(column - 1));
    VideoBios(r);
}

void SetCursorShape(uint8_t start, uint8_t end) {
    Registers r;
    r.SetAH(0x01);
    if (start == 0 && end == 0) {
        r.CX = HiddenCursorLines;
    } else {
        r.SetCH(start);
        r.SetCL(end);
    }
    VideoBios(r);
}

void InsertCursor() {
    const CursorShape shape = ScreenWriter.ColourScreen ? ColourInsert : MonochromeInsert;
    SetCursorShape(shape.Start, shape.End);
}

void NormalCursor() {
    const CursorShape shape = ScreenWriter.ColourScreen ? ColourNormal : MonochromeNormal;
    SetCursorShape(shape.Start, shape.End);
}

void HideCursor() { SetCursorShape(0, 0); }

void CopyFromScreen(ScreenAddress source, uint8_t* destination, uint16_t count) {
    const uint8_t* memory = VideoMemory(source.Segment);
    // count is in cells, so destination needs room for twice as many bytes; what lies beyond video
    // memory is not filled in.
    const int bytes = BytesOnScreen(source.Offset, count);
    if (memory == nullptr || destination == nullptr || bytes == 0) return;
    const uint8_t* screen = memory + source.Offset;
    if (!ScreenWriter.AvoidSnow) {
        std::memcpy(destination, screen, static_cast<std::size_t>(bytes));
        return;
    }
    for (int at = 0; at < bytes; at += 2) {
        // Interrupts stay off from the wait to the last access, as a handler running in between
        // could use up the short retrace in which video memory can be read without snow. The
        // buffer is written only after they are on again.
        DisableInterrupts();
        WaitForRetrace();
        const uint8_t character = screen[at];
        const uint8_t attribute = screen[at + 1];
        EnableInterrupts();
        destination[at] = character;
        destination[at + 1] = attribute;
    }
}

void CopyToScreen(const uint8_t* source, ScreenAddress destination, uint16_t count) {
    uint8_t* memory = VideoMemory(destination.Segment);
    const int bytes = BytesOnScreen(destination.Offset, count);
    if (memory == nullptr || source == nullptr || bytes == 0) return;
    uint8_t* screen = memory + destination.Offset;
    if (!ScreenWriter.AvoidSnow) {
        std::memcpy(screen, source, static_cast<std::size_t>(bytes));
        return;
    }
    for (int at = 0; at < bytes; at += 2) {
        // Fetched before the wait, so that only the two screen writes fall within the retrace.
        const uint8_t character = source[at];
        const uint8_t attribute = source[at + 1];
        DisableInterrupts();
        WaitForRetrace();
        screen[at] = character;
        screen[at + 1] = attribute;
        EnableInterrupts();
    }
}
