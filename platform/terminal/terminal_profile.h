// What the host needs to know of the terminal it runs on, read from terminfo once at start.
#pragma once

#include <string>

#include "platform/terminal/key_decoder.h"

struct TerminalProfile {
    std::string Name;
    int Colours = 0;  // 0 when the terminal has none
    bool VgaPalette = false;  // colours as the PC's RGB values, not the terminal's sixteen
    bool Bold = false;
    bool Underline = false;
    bool Reverse = false;
    bool Blink = false;
    bool Mouse = false;         // it can report the mouse
    bool CursorStyles = false;  // it sets the cursor's shape (DECSCUSR)
    std::string Clear;
    std::string ResetAttributes;
    std::string CursorMove;     // terminfo form, row and column from 0
    std::string CursorStyle;    // terminfo form, one parameter
    std::string HideCursor;
    std::string ShowCursor;
    std::string VeryVisibleCursor;
    std::string KeypadOn;
    std::string KeypadOff;
    KeyTable Keys;
};

// Reads the terminfo entry of term; false with a one-line reason when there is none, or when it
// cannot place the cursor. fd: the terminal (terminfo asks it for its size), or -1.
bool LoadTerminalProfile(const char* term, int fd, TerminalProfile& profile, std::string& problem);

// Whether the PC's own palette is sent: MELODIUM_PALETTE "vga" or "terminal" says so; otherwise a
// terminal that announces true colour in COLORTERM ("truecolor", "24bit") gets it.
bool WantsVgaPalette(const char* colorterm, const char* palette);

// The sequence that puts the cursor at row and column, from 0.
std::string CursorTo(const TerminalProfile& profile, int row, int column);
// The sequence for cursor style number style (0 the terminal's default); empty without styles.
std::string CursorStyleSequence(const TerminalProfile& profile, int style);
