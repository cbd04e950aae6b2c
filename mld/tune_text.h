// Reading a line of tune text character by character: blanks, digits, and errors that name where
// they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tune.h"

struct TuneText {
    std::string_view Line;
    std::size_t At = 0;
    std::size_t End = 0;  // exclusive
    int LineNumber = 0;

    bool AtEnd() const { return At >= End; }
    char Peek() const { return AtEnd() ? '\0' : Line[At]; }
    // Upper case of the next character, '\0' at the end.
    char PeekUpper() const;
    int Column() const { return static_cast<int>(At) + 1; }
    void SkipBlanks();
    bool NextIsDigit() const { return !AtEnd() && Line[At] >= '0' && Line[At] <= '9'; }
    // Digits from here; a number too large for any field reads as at least 100000.
    long ReadNumber();
    // Sets the error at the current column (or at column) and returns false.
    bool Fail(TuneError& error, const std::string& message) const;
    bool FailAt(TuneError& error, int column, const std::string& message) const;
};

// The character as a message quotes it: "x", or its code when it would not show.
std::string QuotedCharacter(char c);
