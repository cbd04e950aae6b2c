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

// The modifiers of a key as the BIOS tells them apart.
constexpr uint8_t ShiftModifier = 1, AltModifier = 2, CtrlModifier = 4;

enum class NamedKey : uint8_t { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, ShiftTab, Enter, F1 };
NamedKey FunctionKey(int index);  // from 0 for F1

// A typed character (Unicode) with modifiers, as the BIOS would give it: Alt wins over Ctrl, Ctrl
// over Shift.
PcKey KeyOfCharacter(char32_t code, uint8_t modifiers);
PcKey KeyOfNamed(NamedKey name, uint8_t modifiers);
// The key's make code: F11 is 87, where the BIOS gives it scan code 133.
uint8_t MakeCodeOfNamed(NamedKey name);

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

// What a key did, where the terminal says so (the kitty keyboard protocol, win32-input-mode);
// every other form is a press.
enum class KeyAction : uint8_t { Press, Repeat, Release };

struct DecodedInput {
    enum class Kind : uint8_t { Key, Mouse, FocusIn, FocusOut, Dropped, Incomplete };
    Kind What = Kind::Dropped;
    std::size_t Length = 0;  // bytes taken; 0 when Incomplete
    PcKey Key;               // Key: not Valid for a release
    KeyAction Action = KeyAction::Press;
    uint8_t MakeCode = 0;  // Key: the key's own scan code (see InputEvent); 0 when not known
    // Key: the form reports releases (win32-input-mode). Under the kitty protocol every form
    // does, which only the host that asked for it knows.
    bool ReleaseReported = false;
    MouseReport Mouse;
};

// Decodes the first keystroke or report of bytes (not empty). Besides the legacy forms: the kitty
// keyboard protocol's keys (CSI code ; modifiers:event ; text u, and its legacy forms with an
// event), win32-input-mode's (CSI Vk ; Sc ; Uc ; Kd ; Cs ; Rc _) and the focus reports. moreMayCome: the rest of a sequence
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
