// Tune text: an input in lines, and a line read character by character (blanks, digits, and
// errors that name where they are).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "mld/formats/tune.h"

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

// The lines of a text, which end in CR LF, LF or CR; a last line without its end is one too.
std::vector<std::string_view> SplitLines(std::string_view input);

// Reads one line as one tune; lineNumber goes into the events and the error.
using TuneLineReader = bool (*)(std::string_view line, int lineNumber, Tune& tune, TuneError& error);
// Every line that is not blank read as a tune, in order. Lines end in CR LF, LF or CR.
std::vector<TuneRead> ReadTunePerLine(std::string_view input, TuneLineReader readLine);
// The first line that is not blank; empty when there is none.
std::string_view FirstTextLine(std::string_view input);
