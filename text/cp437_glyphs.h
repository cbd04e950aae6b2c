// The Unicode glyph of every code page 437 character, as the PC's character generator draws it, and
// text from elsewhere (UTF-8, Latin-1) in that code page, the songs' own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The glyph of a screen cell: the picture characters for 01h..1Fh and 7Fh, 00h as a blank.
char32_t GlyphOfCp437(uint8_t character);

// The code page 437 character that a typed Unicode character stands for, 80h..FFh; -1 when the
// code page has none. Only the upper half answers: a typed picture glyph is no control code.
int Cp437OfTypedCharacter(char32_t typed);

void AppendUtf8(std::string& out, char32_t codePoint);

// The code points of UTF-8 text; false when it is not UTF-8 (an overlong form or a surrogate is not).
bool DecodeUtf8(std::string_view text, std::u32string& codePoints);
// Text whose encoding nobody declares, in code page 437: read as UTF-8 when it is valid UTF-8, as
// Latin-1 otherwise; a character the code page does not have becomes '?'. ASCII stays as it is.
std::string Cp437FromUtf8OrLatin1(std::string_view text);
