// Text video memory and the hardware cursor, shared by the console, the video BIOS and the
// programs' direct screen writes.
#pragma once

#include <cstdint>

#include "platform/host/host.h"

constexpr int ScreenColumns = 80;
constexpr int MaxScreenRows = 50;
constexpr uint16_t MonochromeSegment = 0xB000;
constexpr uint16_t ColourSegment = 0xB800;

void ResetVideo();

// The text screen: ConsoleRows() x 80 cells of (character, attribute), row after row. Both the
// monochrome and the colour segment lead to it; any other segment gives nullptr.
uint8_t* VideoMemory(uint16_t segment);
// Bytes of video memory that belong to the screen.
int VideoMemoryBytes();

uint8_t VideoMode();  // 7 on a monochrome adapter, 3 otherwise
bool MonochromeAdapter();

// The hardware cursor, 0-based as the BIOS keeps it.
struct HardwareCursor {
    uint8_t Column = 0;
    uint8_t Row = 0;
    uint8_t Start = 6;  // scan lines; bit 5 of Start hides it
    uint8_t End = 7;
};
HardwareCursor& Cursor();

ScreenView CurrentScreenView();

// Shows the screen on the host; called before every wait.
void PresentScreen();
// For long work without a wait (a file of a million lines that do nothing): shows the screen once a
// tenth of a second of it has passed, and so on, so what was written does not wait for the end.
// Cheap enough to call for every line.
void KeepScreenFresh();
