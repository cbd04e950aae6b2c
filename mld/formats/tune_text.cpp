/*
 * Cuts an input into lines and steps through one line with a cursor. The lines are views into the
 * input, which must outlive them. ReadTunePerLine passes each line with text to a format's reader,
 * which reports failure by returning false with the error filled in, as Fail and FailAt do.
 */
#include "mld/formats/tune_text.h"

#include <cstdio>
#include <utility>

#include "text/string_helpers.h"

namespace {

bool Blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view input) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] != '\r' && input[i] != '\n') continue;
        lines.push_back(input.substr(start, i - start));
        // CR LF is one end; taken as two it would add an empty line and shift later line numbers.
        if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // "a" followed by LF gives one line, not a second empty one, and an empty input gives none.
    if (start < input.size()) lines.push_back(input.substr(start));
    return lines;
}

char TuneText::PeekUpper() const { return static_cast<char>(UpperCharacter(static_cast<uint8_t>(Peek()))); }

void TuneText::SkipBlanks() {
    while (!AtEnd() && (Line[At] == ' ' || Line[At] == '\t')) ++At;
}

long TuneText::ReadNumber() {
    long value = 0;
    while (NextIsDigit()) {
        // Later digits are passed over but not added, so the value cannot overflow: "1234567"
        // reads as 123456. Without a digit the result is 0 and the cursor stays.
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
    // A space, code 32, is given as "character 32", since quotes around it would show nothing.
    if (byte >= 33 && byte < 127) return std::string("\"") + c + "\"";
    char text[24];
    std::snprintf(text, sizeof text, "character %u", byte);
    return text;
}

std::vector<TuneRead> ReadTunePerLine(std::string_view input, TuneLineReader readLine) {
    std::vector<TuneRead> tunes;
    const std::vector<std::string_view> lines = SplitLines(input);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Skipped lines still count in i, so errors name the line's true place in the input.
        if (Blank(lines[i])) continue;
        TuneRead read;
        TuneError error;
        if (!readLine(lines[i], static_cast<int>(i) + 1, read.Found, error)) read.Error = error;
        tunes.push_back(std::move(read));
    }
    return tunes;
}

std::string_view FirstTextLine(std::string_view input) {
    for (const std::string_view line : SplitLines(input))
        if (!Blank(line)) return line;
    return {};
}
