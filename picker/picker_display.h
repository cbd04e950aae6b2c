// The picker's window and everything in it: frame and shadow, header box, the directory and
// pattern, the grid of entries and the bar, the help box and the dialogs' box. All of it goes
// straight into video memory; the cursor never moves.
#pragma once

#include <cstdint>

// Left, Right, Top, ListTop, Bottom and VisibleRows from the settings, the view and the screen's
// rows. Settings that would not fit are clamped so that the window stays on the screen.
void ComputeGeometry();
void DrawWindow();
void DrawHeader();
void DrawEntry(int position);
void DrawBar(int position);
void RedrawList();
// Shows the help box until a key is read; nothing when there is no memory for the screen copy.
void ShowHelp();
// The frame and title of the picker's dialogs; returns the column where the input field begins.
int DrawDialogBox(const char* title);
// A copy of the whole screen on the heap, or nullptr when the largest free block is too small.
uint8_t* CopyWholeScreen();
void PutScreenBack(const uint8_t* copy);
// Puts the copy back and releases it.
void RestoreWholeScreen(uint8_t* copy);
bool RoomForScreenCopy();
