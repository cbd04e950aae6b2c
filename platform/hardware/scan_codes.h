// The scan codes of a US PC keyboard, for hosts that see characters rather than keys.
#pragma once

#include <cstdint>

// The scan code of the key that types this character (letters, digits, punctuation, space and the
// control characters of Enter, Esc, Backspace, Tab, Ctrl-letter and the other Ctrl keys that type
// one); 0 when no key types it alone.
uint8_t ScanCodeOfCharacter(uint8_t character);
// What the key of this character types with Shift held: "A" for "a", "!" for "1"; the character
// itself when it is no unshifted character of the main block.
uint8_t ShiftedCharacter(uint8_t character);

namespace Scan {
// The letter keys, whose scan codes Alt-letters carry.
constexpr uint8_t Q = 16, W = 17, E = 18, R = 19, T = 20, Y = 21, U = 22, I = 23, O = 24, P = 25;
constexpr uint8_t A = 30, S = 31, D = 32, F = 33, G = 34, H = 35, J = 36, K = 37, L = 38;
constexpr uint8_t Z = 44, X = 45, C = 46, V = 47, B = 48, N = 49, M = 50;
// Keys without a character.
constexpr uint8_t Esc = 1, Backspace = 14, Tab = 15, Enter = 28, Space = 57;
constexpr uint8_t F1 = 59, F10 = 68, F11 = 133, F12 = 134;
constexpr uint8_t Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79, Down = 80, PgDn = 81;
constexpr uint8_t Ins = 82, Del = 83;
constexpr uint8_t ShiftF1 = 84, CtrlF1 = 94, AltF1 = 104;
constexpr uint8_t CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117, CtrlPgDn = 118, CtrlHome = 119;
constexpr uint8_t Alt1 = 120, AltMinus = 130, AltEquals = 131, CtrlPgUp = 132;
constexpr uint8_t ShiftF11 = 135, ShiftF12 = 136, CtrlF11 = 137, CtrlF12 = 138, AltF11 = 139, AltF12 = 140;
}  // namespace Scan
