// The key reader: one key code per keystroke or mouse action.
//   1..255 typed characters (LastKeyExtended false); 128 mouse up, 129 down, 130 left, 131 right,
//   132 right button, 133 left button; 134..255 extended keys (both with LastKeyExtended true).
#pragma once

#include <cstdint>

#include "scan_codes.h"

// The extended-key translation: the code of a scan code that came after a 0, or 0 when the
// keystroke is swallowed.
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
constexpr uint8_t AltE = TranslateScanCode(Scan::E), AltR = TranslateScanCode(Scan::R);
constexpr uint8_t AltT = TranslateScanCode(Scan::T), AltO = TranslateScanCode(Scan::O);
constexpr uint8_t AltP = TranslateScanCode(Scan::P), AltS = TranslateScanCode(Scan::S);
constexpr uint8_t AltD = TranslateScanCode(Scan::D), AltH = TranslateScanCode(Scan::H);
constexpr uint8_t AltJ = TranslateScanCode(Scan::J), AltZ = TranslateScanCode(Scan::Z);
constexpr uint8_t AltX = TranslateScanCode(Scan::X), AltC = TranslateScanCode(Scan::C);
constexpr uint8_t AltB = TranslateScanCode(Scan::B), AltN = TranslateScanCode(Scan::N);
constexpr uint8_t F1 = TranslateScanCode(Scan::F1);
constexpr uint8_t Home = TranslateScanCode(Scan::Home), Up = TranslateScanCode(Scan::Up);
constexpr uint8_t PgUp = TranslateScanCode(Scan::PgUp), Left = TranslateScanCode(Scan::Left);
constexpr uint8_t Right = TranslateScanCode(Scan::Right), End = TranslateScanCode(Scan::End);
constexpr uint8_t Down = TranslateScanCode(Scan::Down), PgDn = TranslateScanCode(Scan::PgDn);
constexpr uint8_t Ins = TranslateScanCode(Scan::Ins), Del = TranslateScanCode(Scan::Del);
constexpr uint8_t CtrlLeft = TranslateScanCode(Scan::CtrlLeft), CtrlRight = TranslateScanCode(Scan::CtrlRight);
constexpr uint8_t CtrlEnd = TranslateScanCode(Scan::CtrlEnd), CtrlPgDn = TranslateScanCode(Scan::CtrlPgDn);
constexpr uint8_t CtrlHome = TranslateScanCode(Scan::CtrlHome);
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
