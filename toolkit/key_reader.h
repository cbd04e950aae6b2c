// The key reader: one key code per keystroke or mouse action.
//   1..255 typed characters (LastKeyExtended false); 128 mouse up, 129 down, 130 left, 131 right,
//   132 right button, 133 left button; 134..255 extended keys (both with LastKeyExtended true).
#pragma once

#include <cstdint>

#include "platform/hardware/scan_codes.h"

// The extended-key translation: the code of a scan code that came after a 0, or 0 when the
// keystroke is swallowed. Plus 128 (143-255): Shift-Tab and the Alt letters (15-25, 30-38, 44-50),
// F1-F10 (59-68), the cursor keys less the keypad's -, 5 and + (71-83) and the shifted, Ctrl and
// Alt keys above. Plus 6: 128-140, into the codes left between the mouse's and those. Swallowed:
// the rest, whose codes would fall on these (0-14, 141-255) or which end a letter row or lock.
constexpr uint8_t TranslateScanCode(uint8_t s) {
    const bool shifted = (s >= 15 && s <= 25) || (s >= 30 && s <= 38) || (s >= 44 && s <= 50) ||
                         (s >= 59 && s <= 68) || (s >= 71 && s <= 73) || s == 75 || s == 77 ||
                         (s >= 79 && s <= 127);
    if (shifted) return static_cast<uint8_t>(s + 128);
    if (s >= 128 && s <= 140) return static_cast<uint8_t>(s + 6);
    return 0;
}

// Every key code the program acts on: typed characters as themselves, the mouse's six, and the
// extended keys by the translation of their scan codes.
namespace KeyCode {
constexpr uint8_t Backspace = 8, Enter = 13, CtrlQ = 17, CtrlY = 25, Esc = 27;
constexpr uint8_t MouseUp = 128, MouseDown = 129, MouseLeft = 130, MouseRight = 131;
constexpr uint8_t RightButton = 132, LeftButton = 133;
// An extended key's code: the translation of its scan code; Alt and a letter carry the letter's key.
constexpr uint8_t Of(uint8_t scanCode) { return TranslateScanCode(scanCode); }
constexpr uint8_t AltE = Of(Scan::E), AltT = Of(Scan::T), AltO = Of(Scan::O), AltS = Of(Scan::S), AltD = Of(Scan::D);
constexpr uint8_t AltR = Of(Scan::R), AltP = Of(Scan::P), AltH = Of(Scan::H), AltJ = Of(Scan::J), AltX = Of(Scan::X);
constexpr uint8_t AltZ = Of(Scan::Z), AltC = Of(Scan::C), AltB = Of(Scan::B), AltN = Of(Scan::N);
constexpr uint8_t F1 = Of(Scan::F1), Ins = Of(Scan::Ins), Del = Of(Scan::Del);
constexpr uint8_t Home = Of(Scan::Home), End = Of(Scan::End), PgUp = Of(Scan::PgUp), PgDn = Of(Scan::PgDn);
constexpr uint8_t Up = Of(Scan::Up), Down = Of(Scan::Down), Left = Of(Scan::Left), Right = Of(Scan::Right);
constexpr uint8_t CtrlLeft = Of(Scan::CtrlLeft), CtrlRight = Of(Scan::CtrlRight);
constexpr uint8_t CtrlHome = Of(Scan::CtrlHome), CtrlEnd = Of(Scan::CtrlEnd), CtrlPgDn = Of(Scan::CtrlPgDn);
}  // namespace KeyCode

using IdleProcedure = void (*)();
using AfterKeyProcedure = void (*)(uint8_t& code);

struct KeyReaderState {
    bool MousePresent = false;
    int16_t MouseRowThreshold = 0;
    int16_t MouseColumnThreshold = 0;
    IdleProcedure IdleHook = nullptr;
    AfterKeyProcedure AfterKeyHook = nullptr;
    bool KeyClick = false;
    bool LastKeyExtended = false;
};

extern KeyReaderState KeyReader;

void InitKeyReader();
uint8_t ReadKeyCode();
