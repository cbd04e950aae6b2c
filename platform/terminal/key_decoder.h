// Turns the bytes a terminal sends into the PC's keys and the mouse's reports. Nothing here looks
// at the terminal itself: the same bytes and key table always decode the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host.h"

// A keystroke as the PC's BIOS reports it. Not Valid: the PC has no such key (Alt-Up, Ctrl-Tab)
// and the keystroke is dropped.
struct PcKey {
    bool Valid = false;
    uint8_t Character = 0;
    uint8_t ScanCode = 0;
};

// A sequence of the terminal's own, found by its terminfo name.
struct KeySequence {
    std::string Bytes;
    PcKey Key;
};
using KeyTable = std::vector<KeySequence>;

// lookup gives the terminfo string of a capability name, empty when the terminal has none.
KeyTable KeyTableFromTerminfo(const std::function<std::string(const char*)>& lookup);

// A mouse report in the terminal's cells, from 1.
struct MouseReport {
    enum class Action : uint8_t { Press, Release, Motion, WheelUp, WheelDown };
    Action What = Action::Motion;
    uint8_t Button = 0;  // 0 left, 1 middle, 2 right; 3 a release that does not say which
    int Column = 1;
    int Row = 1;
};

struct DecodedInput {
    enum class Kind : uint8_t { Key, Mouse, Dropped, Incomplete };
    Kind What = Kind::Dropped;
    std::size_t Length = 0;  // bytes taken; 0 when Incomplete
    PcKey Key;
    MouseReport Mouse;
};

// Decodes the first keystroke or report of bytes (not empty). moreMayCome: the rest of a sequence
// may still be on its way, so an unfinished one is Incomplete; when false it is decided now (a lone
// ESC is the Esc key, ESC and a character is Alt with it, an unfinished sequence is dropped).
// together: how many of the bytes came in the same read as the first. An ESC that came alone is the
// Esc key unless a sequence of ESC [ or ESC O completes after it; what follows is its own key.
// Strings (ESC ] ... BEL, ESC P, ESC X, ESC ^, ESC _ ... ESC \) are dropped whole when their bytes
// came with the ESC and their end comes in time; ESC P and ESC X without that are Alt-P and Alt-X.
DecodedInput DecodeInput(std::string_view bytes, bool moreMayCome, const KeyTable& keys,
                         std::size_t together = std::string_view::npos);

// The mouse's motion in cells between reports, and its buttons and wheel.
struct MouseTracker {
    bool PositionKnown = false;
    int Column = 0;
    int Row = 0;
    bool Down[2] = {false, false};  // left, right
};
void TrackMouse(MouseTracker& tracker, const MouseReport& report, std::vector<InputEvent>& events);
