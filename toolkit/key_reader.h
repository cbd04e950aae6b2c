// The key reader: one key code per keystroke or mouse action.
//   1..255 typed characters (LastKeyExtended false); 128 mouse up, 129 down, 130 left, 131 right,
//   132 right button, 133 left button; 134..255 extended keys (both with LastKeyExtended true).
#pragma once

#include <cstdint>

namespace KeyCode {
constexpr uint8_t Backspace = 8, Enter = 13, CtrlQ = 17, CtrlY = 25, Esc = 27;
constexpr uint8_t MouseUp = 128, MouseDown = 129, MouseLeft = 130, MouseRight = 131;
constexpr uint8_t RightButton = 132, LeftButton = 133;
constexpr uint8_t AltE = 146, AltT = 148, AltO = 152, AltS = 159, AltD = 160;
constexpr uint8_t F1 = 187, Home = 199, Up = 200, PgUp = 201, Left = 203, Right = 205, End = 207;
constexpr uint8_t Down = 208, PgDn = 209, Ins = 210, Del = 211;
constexpr uint8_t CtrlLeft = 243, CtrlRight = 244, CtrlEnd = 245, CtrlPgDn = 246, CtrlHome = 247;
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

// The extended-key translation: the code of a scan code that came after a 0, or 0 when the
// keystroke is swallowed.
uint8_t TranslateScanCode(uint8_t scanCode);
