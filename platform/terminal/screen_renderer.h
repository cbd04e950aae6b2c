// What the terminal must be sent to show the emulated screen: only the cells that changed since
// the last frame, the cursor's place and its shape.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/terminal/terminal_profile.h"

enum class CursorLook : uint8_t { Unknown, Hidden, Normal, Insert };

// What the terminal shows, as far as the host knows.
struct TerminalPicture {
    bool Known = false;        // false: the next frame clears the terminal and draws every cell
    bool NoticeShown = false;  // the terminal shows the notice that it is too small
    std::vector<uint8_t> Cells;  // character and attribute of every cell, as last sent
    int Row = -1;                // the terminal's cursor, from 0; -1 when not known
    int Column = -1;
    int Attribute = -1;  // the attribute whose rendition is in force; -1 when not known
    CursorLook Look = CursorLook::Unknown;
};

void RenderScreen(TerminalPicture& picture, const ScreenView& screen, const TerminalProfile& profile,
                  std::string& out);
// Shown instead of the screen while the terminal has fewer than 80 columns or 25 rows.
void RenderSizeNotice(TerminalPicture& picture, int columns, int rows, const TerminalProfile& profile,
                      std::string& out);

// Keypad mode and mouse reports on, at start.
std::string TerminalSetup(const TerminalProfile& profile);
// Everything the host changed back as it was: mouse reports and keypad mode off, plain attributes,
// the terminal's own cursor shape, a visible cursor. The cells and the cursor's place stay.
std::string TerminalReset(const TerminalProfile& profile);
