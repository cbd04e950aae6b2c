// What the toolkit knows of the screen beyond its cells: the rows, the shadow attribute, the cursor's
// position and shape, and copies of screen areas to and from a buffer.
#pragma once

#include <cstdint>

#include "toolkit/screen_writer.h"

struct ScreenStateRecord {
    uint8_t ScreenRows = 25;
    uint8_t ShadowAttr = 8;  // dark grey on black
};

extern ScreenStateRecord ScreenState;

// Position from 1; shape as the BIOS's scan lines, (0, 0) for a hidden cursor.
struct CursorState {
    uint8_t Column = 1;
    uint8_t Row = 1;
    uint8_t Start = 0;
    uint8_t End = 0;
};

void InitScreenState();

void SetCursorAt(int column, int row);  // through the console
CursorState ReadCursor();               // through the video BIOS, on the active page
void PlaceCursor(int column, int row);  // through the video BIOS, on the active page
// (0, 0) hides the cursor.
void SetCursorShape(uint8_t start, uint8_t end);
void InsertCursor();
void NormalCursor();
void HideCursor();

// Copies count cells, two bytes each as they lie in video memory. Cells that lie outside the
// screen's video memory are not copied.
void CopyFromScreen(ScreenAddress source, uint8_t* destination, uint16_t count);
void CopyToScreen(const uint8_t* source, ScreenAddress destination, uint16_t count);
