// Short-string helpers for columns of names, sizes and dates, upper-cased file names, names shortened
// from the left and split paths.
// Each returns a new value and leaves its arguments unchanged.
#pragma once

#include <cstdint>

#include "text/short_string.h"

void InitStringHelpers();

// Exactly width characters: the text padded on the right, or its first width characters.
String255 FitLeft(const String255& text, uint8_t width, uint8_t pad);
// Exactly width characters: the text padded on the left, or its first width characters.
String255 FitRight(const String255& text, uint8_t width, uint8_t pad);
// a to z become A to Z; everything else, 128 to 255 included, stays.
uint8_t UpperCharacter(uint8_t character);
String255 UpperText(const String255& text);
// Stands for the left part of a name that does not fit.
constexpr uint8_t ShortenedMark = 17;
// length characters: the mark and the last length - 1 characters of text.
String255 ShortenFromLeft(const String255& text, int length);
// Position (from 1) of the last occurrence of character in text; 0 when there is none.
int LastIndexOf(uint8_t character, const String255& text);
// Decimal digits, with a leading "-" for a negative number.
String255 NumberText(int32_t number);
