// The commands that change the text: typing with word wrap at column 29 and the reflow of the rest
// of the paragraph, Enter, Backspace, Del and joining lines. They write only the changed part of the
// cursor's row and leave the console cursor on the cursor's cell.
#pragma once

#include <cstdint>

constexpr int16_t WrapColumn = 30;     // a character typed here or later wraps
constexpr int16_t TypedLineLength = 29;
constexpr int16_t JoinWidth = 40;      // joined lines stay shorter

void TypeCharacter(uint8_t character);
void Backspace();
// False when the split was refused: no line can be added below.
bool EnterKey();
void DeleteCharacter();
void JoinLines();

// The rest of the paragraph pulled up into the cursor's line and the lines after it.
void ReflowParagraph();
