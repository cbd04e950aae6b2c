// The Unicode glyph of every code page 437 character, as the PC's character generator draws it.
#pragma once

#include <cstdint>
#include <string>

// The glyph of a screen cell: the picture characters for 01h..1Fh and 7Fh, 00h as a blank.
char32_t GlyphOfCp437(uint8_t character);

// The code page 437 character that a typed Unicode character stands for, 80h..FFh; -1 when the
// code page has none. Only the upper half answers: a typed picture glyph is no control code.
int Cp437OfTypedCharacter(char32_t typed);

void AppendUtf8(std::string& out, char32_t codePoint);
