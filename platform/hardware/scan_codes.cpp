/*
 * Maps characters to keys by their place in the rows of the main block. Scan codes run on without
 * a gap within a row, so a code is the row's first code plus the index. Plain and Shifted must
 * therefore stay equally long and in the same order.
 */
#include "platform/hardware/scan_codes.h"

#include <cctype>
#include <cstring>

namespace {

// Keys of the main block in scan code order from 2; each character with and without shift.
struct KeyRow {
    uint8_t FirstScanCode;
    const char* Plain;
    const char* Shifted;
};

constexpr KeyRow Rows[] = {
    {2, "1234567890-=", "!@#$%^&*()_+"},
    {Scan::Q, "qwertyuiop[]", "QWERTYUIOP{}"},
    {Scan::A, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {43, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

}  // namespace

uint8_t ScanCodeOfCharacter(uint8_t character) {
    switch (character) {
    case 27: return Scan::Esc;
    case 8: return Scan::Backspace;
    case 9: return Scan::Tab;
    case 13: return Scan::Enter;
    case 10: return Scan::Enter;  // Ctrl-Enter
    case ' ': return Scan::Space;
    case 127: return Scan::Backspace;  // Ctrl-Backspace
    case 28: return 43;                // Ctrl-backslash
    case 29: return 27;                // Ctrl-]
    case 30: return 7;                 // Ctrl-6
    case 31: return 12;                // Ctrl-minus
    default: break;
    }
    // Ctrl-letters go by their letter: 3 becomes 'c', index 3 in the row from 43, so 46. Codes 8,
    // 9, 10 and 13 never get here, as the switch has answered them.
    if (character >= 1 && character <= 26) return ScanCodeOfCharacter(static_cast<uint8_t>('a' + character - 1));
    // Zero must be refused before the search, because strchr would find the string's terminator.
    if (character == 0 || character > 126) return 0;
    for (const KeyRow& row : Rows) {
        const char* at = std::strchr(row.Plain, character);
        if (at == nullptr) at = std::strchr(row.Shifted, character);
        if (at != nullptr) {
            const char* base = std::strchr(row.Plain, character) ? row.Plain : row.Shifted;
            // For 'W' the index is 1 in the row from 16, which gives 17.
            return static_cast<uint8_t>(row.FirstScanCode + (at - base));
        }
    }
    return 0;
}

uint8_t ShiftedCharacter(uint8_t character) {
    if (character == 0) return 0;
    for (const KeyRow& row : Rows) {
        if (const char* at = std::strchr(row.Plain, character))
            return static_cast<uint8_t>(row.Shifted[at - row.Plain]);
    }
    return character;
}
