// Direct writes into text video memory: text in any colour at any position, filled areas, frames and
// lines, without moving the cursor and without scrolling. On a CGA each cell waits for the retrace.
//
// A cell at (column, row), both from 1, lies ((row - 1) * 80 + column - 1) cells from ScreenBase, so
// a text passing column 80 goes on at column 1 of the next row. Cells that would fall outside the
// screen's video memory (a row of 0, a row below the last, the end of the last row) are left out.
#pragma once

#include <cstdint>

#include "text/short_string.h"

// Where the text screen lies: a segment, and a byte offset within it.
struct ScreenAddress {
    uint16_t Segment = 0;
    uint16_t Offset = 0;
};

struct ScreenWriterState {
    ScreenAddress ScreenBase;
    bool AvoidSnow = false;     // a CGA: every cell waits for the horizontal retrace
    bool ColourScreen = false;  // the mode is not 7
};

extern ScreenWriterState ScreenWriter;

void InitScreenWriter();
bool DetectEgaVga();

// (background * 16) OR foreground, cut to 8 bits and not masked: a background of 8 to 15 blinks.
uint8_t MakeAttr(int foreground, int background);

// Its first 80 characters at most, each with the attribute.
void PutText(uint8_t column, uint8_t row, uint8_t attribute, const String255& text);
void PutColouredText(uint8_t column, uint8_t row, int foreground, int background, const String255& text);
// count copies of the character for 1 to 80; a count above 80 gives one character.
String255 RepeatChar(uint8_t count, uint8_t character);

void FillArea(int16_t left, int16_t top, int16_t right, int16_t bottom, int foreground, int background);
// Styles: 0 blanks, 1 single, 2 double, 3 single across and double down, 4 double across and single
// down; any other value draws the whole frame with its low byte.
void DrawFrame(int16_t left, int16_t top, int16_t right, int16_t bottom, int foreground, int background,
               int style);
void DrawFilledFrame(int16_t left, int16_t top, int16_t right, int16_t bottom, int foreground,
                     int background, int style);
// Both columns included, in either order. Styles: 0 blank; 1, 3, 6, 8 single; 2, 4, 7, 9 double; any
// other value is the character itself. The line stays on its row: columns off the screen are left out.
void DrawHorizontalLine(int16_t firstColumn, int16_t secondColumn, int16_t row, int foreground,
                        int background, int style);
// An odd spare cell falls to the right; a text as wide as the span or wider starts at left.
void PutCentredText(int16_t left, int16_t right, int16_t row, int foreground, int background,
                    const String255& text);

// The CGA's snow-free moment: returns at the start of a horizontal retrace, or at once in a vertical one.
void WaitForRetrace();
