// A prompt and a one-line upper-case field, edited with the keyboard and the mouse under the global
// InputSettings; the ending key is left in LastFieldKey.
#pragma once

#include <bitset>
#include <cstdint>

#include "text/short_string.h"

struct InputSettingsRecord {
    uint8_t PadChar = 0;          // fills the field after the text
    bool EscAllowed = false;      // Esc and the right button end the input without taking the edit
    bool BeepOnError = false;     // a rejected key sounds FieldBeep
    bool StartInsert = false;     // insert mode from the start; false: typeover
    bool CursorAtStart = false;   // the cursor starts on the first character; false: after the text
    bool FirstKeyClears = false;  // a character typed first replaces the whole value (not N or Y)
    uint8_t FieldFore = 0, FieldBack = 0;
    uint8_t PromptFore = 0, PromptBack = 0;
    std::bitset<256> FinishKeys;  // key codes that end the input at once, typed or extended

    bool operator==(const InputSettingsRecord&) const = default;
};

// Callers set it before a call; it is not restored afterwards.
extern InputSettingsRecord InputSettings;
// The code of the key that ended the last input.
extern uint8_t LastFieldKey;

void InitInputField();

// The prompt (its first 80 characters) at (column, row), the field of width characters right after
// it. value comes in and goes out upper-cased and cut to 80 characters; it takes the edit unless the
// input was left with Esc or the right button. The cursor's position and shape are kept.
// A row off the screen becomes 2, a column of 0 becomes 2, and a span of prompt and field that
// would pass column 80 moves left to end there. A width outside 1 to 80 is taken as the nearer limit.
void InputField(uint8_t column, uint8_t row, uint8_t width, const String255& prompt, String255& value);
