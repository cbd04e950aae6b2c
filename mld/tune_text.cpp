/*
 * A cursor over one line: the readers stop at End, and the Fail methods return false so that a
 * parser can return their result directly.
 */
#include "tune_text.h"

#include <cstdio>

char TuneText::PeekUpper() const {
    const char c = Peek();
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

void TuneText::SkipBlanks() {
    while (!AtEnd() && (Line[At] == ' ' || Line[At] == '\t')) ++At;
}

long TuneText::ReadNumber() {
    long value = 0;
    while (NextIsDigit()) {
        // Growth stops at six digits, so the value cannot overflow, yet the remaining digits are
        // consumed: 123456789 reads as 123456.
        if (value < 100000) value = value * 10 + (Line[At] - '0');
        ++At;
    }
    return value;
}

bool TuneText::Fail(TuneError& error, const std::string& message) const {
    return FailAt(error, Column(), message);
}

bool TuneText::FailAt(TuneError& error, int column, const std::string& message) const {
    error.Line = LineNumber;
    error.Column = column;
    error.Message = message;
    return false;
}

std::string QuotedCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Outside 33 to 126 the code is shown, so a space becomes "character 32".
    if (byte >= 33 && byte < 127) return std::string("\"") + c + "\"";
    char text[24];
    std::snprintf(text, sizeof text, "character %u", byte);
    return text;
}
