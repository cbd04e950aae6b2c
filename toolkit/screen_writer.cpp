/*
 * Draws text, filled areas, frames and lines by storing character and attribute bytes straight
 * into text video memory. InitScreenWriter must run first: it asks the video BIOS for the mode and
 * leaves the screen's address and the need to wait for the retrace in ScreenWriter, which
 * WriteCells reads for every text. The drawing functions turn their shape into strings and an
 * attribute, then pass them to WriteCells row by row or piece by piece. WriteCells alone checks
 * each cell against the memory's bounds, so the shapes may lie partly off the screen.
 */
#include "toolkit/screen_writer.h"

#include <algorithm>
#include <string>

#include "platform/dos/registers.h"
#include "platform/hardware/video.h"
#include "platform/dos/video_bios.h"

ScreenWriterState ScreenWriter;

namespace {

constexpr uint8_t MonochromeMode = 7;
constexpr int MaxTextCells = 80;
constexpr uint8_t Blank = ' ';

struct FrameCharacters {
    uint8_t TopLeft, TopRight, BottomLeft, BottomRight, Horizontal, Vertical;
};

// The characters are box-drawing codes of code page 437. Any other style is cut to its low byte
// and used for corners and sides alike, so 219 gives a frame of solid blocks.
FrameCharacters FrameStyle(int style) {
    switch (style) {
    case 0: return {32, 32, 32, 32, 32, 32};
    case 1: return {218, 191, 192, 217, 196, 179};
    case 2: return {201, 187, 200, 188, 205, 186};
    case 3: return {214, 183, 211, 189, 196, 186};
    case 4: return {213, 184, 212, 190, 205, 179};
    default: {
        const auto character = static_cast<uint8_t>(style);
        return {character, character, character, character, character, character};
    }
    }
}

// Styles 1 to 4 give the same character as the horizontal edge in FrameStyle, so a line matches a
// frame drawn with the same number.
uint8_t LineCharacter(int style) {
    switch (style) {
    case 0: return 32;
    case 1: case 3: case 6: case 8: return 196;
    case 2: case 4: case 7: case 9: return 205;
    default: return static_cast<uint8_t>(style);
    }
}

uint8_t CurrentVideoMode() {
    Registers r;
    r.SetAH(0x0F);
    VideoBios(r);
    return r.AL();
}

// Every text of the module ends here. Columns and rows arrive as plain integers so that no caller's
// value wraps around on its way; what lies outside the screen's memory is left out.
void WriteCells(int column, int row, uint8_t attribute, const String255& text) {
    uint8_t* screen = VideoMemory(ScreenWriter.ScreenBase.Segment);
    if (screen == nullptr) return;
    const int32_t screenBytes = VideoMemoryBytes();
    const int count = std::min(text.Length(), MaxTextCells);
    // Signed arithmetic lets a position before the screen come out negative instead of wrapping to
    // a high offset.
    int32_t at = ScreenWriter.ScreenBase.Offset +
                 (static_cast<int32_t>(row - 1) * ScreenColumns + (column - 1)) * 2;
    for (int position = 1; position <= count; ++position, at += 2) {
        // Skips the cell but goes on, since a later one may be inside: with ScreenBase.Offset 0,
        // four characters at column 79 of row 0 start at -4, lose two, and the other two land at
        // the start of row 1. Both bytes of a cell must fit.
        if (at < 0 || at + 1 >= screenBytes) continue;
        uint8_t* cell = screen + at;
        if (ScreenWriter.AvoidSnow) {
            // An interrupt between the wait and the two stores could use up the short retrace.
            // Interrupts come back on after each cell, so they are never held off for a whole
            // text.
            DisableInterrupts();
            WaitForRetrace();
            cell[0] = text.At(position);
            cell[1] = attribute;
            EnableInterrupts();
        } else {
            cell[0] = text.At(position);
            cell[1] = attribute;
        }
    }
}

}  // namespace

void WaitForRetrace() {
    for (;;) {
        const uint8_t status = RetraceStatus();
        if (status & 0x08) return;  // the whole vertical retrace is ours
        if (!(status & 0x01)) break;
    }
    // Coming in during a horizontal retrace leaves too little of it: wait for the next one.
    while (!(RetraceStatus() & 0x01)) {
    }
}

void InitScreenWriter() {
    ScreenWriter = ScreenWriterState{};
    if (CurrentVideoMode() == MonochromeMode) {
        ScreenWriter.ScreenBase = {MonochromeSegment, 0};
        ScreenWriter.AvoidSnow = false;
        ScreenWriter.ColourScreen = false;
    } else {
        ScreenWriter.ScreenBase = {ColourSegment, 0};
        ScreenWriter.ColourScreen = true;
        ScreenWriter.AvoidSnow = !DetectEgaVga();
    }
}

// Asks from the newest adapter down. The first two calls count as answered when AL returns the
// function number, which it did not hold beforehand.
bool DetectEgaVga() {
    Registers vgaState;
    vgaState.AX = 0x1C00;
    vgaState.CX = 0x0007;
    VideoBios(vgaState);
    if (vgaState.AL() == 0x1C) return true;

    Registers vgaSelect;
    vgaSelect.AX = 0x1200;
    vgaSelect.SetBL(0x32);
    VideoBios(vgaSelect);
    if (vgaSelect.AL() == 0x12) return true;

    Registers egaInfo;
    egaInfo.SetAH(0x12);
    egaInfo.SetBL(0x10);
    // A value to recognise afterwards: a BIOS without this call leaves CX as it was, while an EGA
    // puts its own settings there.
    egaInfo.CX = 0xFFFF;
    VideoBios(egaInfo);
    return egaInfo.CX != 0xFFFF;
}

// Yellow on blue, 14 and 1, gives 30. A foreground above 15 spills into the background bits.
uint8_t MakeAttr(int foreground, int background) {
    return static_cast<uint8_t>((background * 16) | foreground);
}

void PutText(uint8_t column, uint8_t row, uint8_t attribute, const String255& text) {
    WriteCells(column, row, attribute, text);
}

void PutColouredText(uint8_t column, uint8_t row, int foreground, int background, const String255& text) {
    WriteCells(column, row, MakeAttr(foreground, background), text);
}

String255 RepeatChar(uint8_t count, uint8_t character) {
    const std::size_t copies = count > MaxTextCells ? 1 : count;
    return String255(std::string(copies, static_cast<char>(character)));
}

void FillArea(int16_t left, int16_t top, int16_t right, int16_t bottom, int foreground, int background) {
    // Keeps the blanks from running on into the next row: columns 70 to 90 become 70 to 80, eleven
    // blanks.
    if (right > ScreenColumns) right = ScreenColumns;
    const String255 blanks = RepeatChar(static_cast<uint8_t>(right - left + 1), Blank);
    const uint8_t attribute = MakeAttr(foreground, background);
    for (int row = top; row <= bottom; ++row) WriteCells(left, row, attribute, blanks);
}

void DrawFrame(int16_t left, int16_t top, int16_t right, int16_t bottom, int foreground, int background,
               int style) {
    const FrameCharacters frame = FrameStyle(style);
    const uint8_t attribute = MakeAttr(foreground, background);
    // The corners are written separately, so the edge covers only the columns between them: 78 for
    // a frame from 1 to 80.
    const String255 edge = RepeatChar(static_cast<uint8_t>(right - left - 1), frame.Horizontal);
    const auto one = [](uint8_t character) { return String255(std::string(1, static_cast<char>(character))); };
    WriteCells(left, top, attribute, one(frame.TopLeft));
    WriteCells(left + 1, top, attribute, edge);
    WriteCells(right, top, attribute, one(frame.TopRight));
    for (int row = top + 1; row <= bottom - 1; ++row) {
        WriteCells(left, row, attribute, one(frame.Vertical));
        WriteCells(right, row, attribute, one(frame.Vertical));
    }
    WriteCells(left, bottom, attribute, one(frame.BottomLeft));
    WriteCells(left + 1, bottom, attribute, edge);
    WriteCells(right, bottom, attribute, one(frame.BottomRight));
}

void DrawFilledFrame(int16_t left, int16_t top, int16_t right, int16_t bottom, int foreground,
                     int background, int style) {
    DrawFrame(left, top, right, bottom, foreground, background, style);
    FillArea(static_cast<int16_t>(left + 1), static_cast<int16_t>(top + 1), static_cast<int16_t>(right - 1),
             static_cast<int16_t>(bottom - 1), foreground, background);
}

void DrawHorizontalLine(int16_t firstColumn, int16_t secondColumn, int16_t row, int foreground,
                        int background, int style) {
    // A line stays on its row: columns off the screen are left out rather than wrapped.
    const int from = std::max<int>(std::min(firstColumn, secondColumn), 1);
    const int to = std::min<int>(std::max(firstColumn, secondColumn), ScreenColumns);
    // Both ends lie off the same side, as with 85 and 90, where to becomes 80. Going on would turn
    // a negative length into a huge unsigned one.
    if (from > to) return;
    const String255 line(std::string(static_cast<std::size_t>(to - from + 1), static_cast<char>(LineCharacter(style))));
    WriteCells(from, row, MakeAttr(foreground, background), line);
}

void PutCentredText(int16_t left, int16_t right, int16_t row, int foreground, int background,
                    const String255& text) {
    // Cut before measuring, so that the centring counts only the characters that will be drawn.
    const String255 shown = text.Copy(1, MaxTextCells);
    const int width = right - left + 1;
    // Five characters between columns 1 and 80 leave 75 spare cells; 75 / 2 is 37, so the text
    // starts at column 38.
    const int column = shown.Length() >= width ? left : left + (width - shown.Length()) / 2;
    WriteCells(column, row, MakeAttr(foreground, background), shown);
}
