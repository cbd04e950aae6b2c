/*
 * Reads tunes of whole numbers, one to a line, and judges whether an input is made of such lines.
 * ClassifyLine is the first step of both: it tells a line's kind and marks, in a TuneText, the
 * stretch where the numbers stand. ReadGrubTunes passes each tune line to ReadTune, which strips
 * quotes, reads the numbers and turns beats into hundredths of a second. RecognisesGrub checks
 * less than ReadTune does, so an input can be recognised and still come back with an error.
 */
#include "mld/formats/grub_reader.h"

#include <cctype>
#include <utility>

#include "mld/formats/tune_text.h"
#include "song_format/song_format.h"

namespace {

constexpr std::string_view SettingName = "GRUB_INIT_TUNE=";
constexpr std::string_view PlayWord = "play";
constexpr double HundredthsPerMinute = 6000;

enum class LineKind { Nothing, Setting, PlayCommand, Numbers, OtherSetting };

// What a line holds, and where the text of its tune stands (TuneText's At to End).
struct GrubLine {
    LineKind Kind = LineKind::Nothing;
    TuneText Text;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A name of letters, digits and underscores, not begun by a digit, with = right after it; NAME =1
// does not count.
bool SetsVariable(std::string_view line, std::size_t at) {
    if (at >= line.size() || !(std::isalpha(static_cast<unsigned char>(line[at])) || line[at] == '_')) return false;
    while (at < line.size() && (std::isalnum(static_cast<unsigned char>(line[at])) || line[at] == '_')) ++at;
    return at < line.size() && line[at] == '=';
}

// Where a comment after a blank begins, or the line's end.
std::size_t EndBeforeComment(std::string_view line, std::size_t from) {
    // A # inside a word, as in 440#1, does not start a comment.
    for (std::size_t i = from; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || IsBlank(line[i - 1]))) return i;
    return line.size();
}

// The setting's value, in its quotes or not; false with the error when a quote is not closed or
// something other than a comment follows it.
bool FindSettingValue(TuneText& text, TuneError& error) {
    const char quote = text.Peek();
    if (quote != '"' && quote != '\'') {
        text.End = EndBeforeComment(text.Line, text.At);
        return true;
    }
    // Only the same kind of quote closes the value, and a # between the quotes is part of it.
    const std::size_t close = text.Line.find(quote, text.At + 1);
    if (close == std::string_view::npos) return text.Fail(error, "the quote is not closed");
    TuneText after{text.Line, close + 1, text.Line.size(), text.LineNumber};
    after.SkipBlanks();
    if (!after.AtEnd() && after.Peek() != '#')
        return after.Fail(error, "unexpected " + QuotedCharacter(after.Peek()) + " after the closing quote");
    // At and End now enclose just what stands between the quotes.
    ++text.At;
    text.End = close;
    return true;
}

GrubLine ClassifyLine(std::string_view line, int lineNumber) {
    GrubLine grub{LineKind::Nothing, {line, 0, line.size(), lineNumber}};
    TuneText& text = grub.Text;
    text.SkipBlanks();
    if (text.AtEnd() || text.Peek() == '#') return grub;
    const std::string_view rest = line.substr(text.At);
    // The tune's setting is tested before SetsVariable, which would match it as well.
    if (rest.starts_with(SettingName)) {
        grub.Kind = LineKind::Setting;
        text.At += SettingName.size();
    } else if (SetsVariable(line, text.At)) {
        grub.Kind = LineKind::OtherSetting;
    } else if (rest.starts_with(PlayWord) && (rest.size() == PlayWord.size() || IsBlank(rest[PlayWord.size()]))) {
        grub.Kind = LineKind::PlayCommand;
        text.At += PlayWord.size();
        text.End = EndBeforeComment(line, text.At);
    } else {
        // Whatever is left counts as bare numbers; text that is not numbers fails later, in
        // ReadNumbers.
        grub.Kind = LineKind::Numbers;
        text.End = EndBeforeComment(line, text.At);
    }
    return grub;
}

struct Number {
    long Value;
    int Column;
};

// Whole numbers apart by blanks, to the text's end.
bool ReadNumbers(TuneText& text, std::vector<Number>& numbers, TuneError& error) {
    for (;;) {
        text.SkipBlanks();
        if (text.AtEnd()) return true;
        if (!text.NextIsDigit()) return text.Fail(error, "a whole number expected, not " + QuotedCharacter(text.Peek()));
        const int column = text.Column();
        numbers.push_back({text.ReadNumber(), column});
        if (!text.AtEnd() && !IsBlank(text.Peek()))
            return text.Fail(error, "unexpected " + QuotedCharacter(text.Peek()) + " in a number");
    }
}

bool ReadTune(GrubLine& grub, Tune& tune, std::vector<TuneError>& warnings, TuneError& error) {
    TuneText& text = grub.Text;
    if (grub.Kind == LineKind::Setting && !FindSettingValue(text, error)) return false;
    text.SkipBlanks();
    if (grub.Kind == LineKind::PlayCommand && !text.AtEnd() && !text.NextIsDigit())
        return text.Fail(error, "play FILE plays the boot loader's own tune file, which mld does not read; it "
                                "reads the tune written as numbers (play 480 440 1)");
    // Kept for the errors that concern the tune as a whole.
    const int start = text.Column();
    std::vector<Number> numbers;
    if (!ReadNumbers(text, numbers, error)) return false;
    if (numbers.empty()) return text.FailAt(error, start, "a tempo and pairs of a pitch and a duration expected");
    const long tempo = numbers[0].Value;
    if (tempo == 0) return text.FailAt(error, numbers[0].Column, "a tempo of 0 beats a minute plays nothing");
    bool sounds = false;
    // numbers[0] is the tempo and the pairs start at 1; the test on i + 1 stops before a pitch
    // without a duration.
    for (std::size_t i = 1; i + 1 < numbers.size(); i += 2) {
        const Number pitch = numbers[i], beats = numbers[i + 1];
        // At 480 beats a minute one beat is 1 * 6000 / 480 = 12.5 hundredths.
        const double hundredths = static_cast<double>(beats.Value) * HundredthsPerMinute / static_cast<double>(tempo);
        if (hundredths > LongestWait)
            return text.FailAt(error, pitch.Column, std::to_string(beats.Value) + " beats at a tempo of " +
                                                        std::to_string(tempo) + " last longer than " +
                                                        std::to_string(LongestWait / 100) + " s");
        // A pair of no beats adds no event and does not count as sounding.
        if (beats.Value == 0) continue;
        sounds = sounds || pitch.Value != 0;
        tune.Events.push_back({static_cast<double>(pitch.Value), hundredths, std::to_string(pitch.Value),
                               text.LineNumber, pitch.Column});
    }
    // A tempo and full pairs make an odd count; 480 440 1 880 has four numbers, so the 880 is left
    // over.
    if (numbers.size() % 2 == 0)
        warnings.push_back({text.LineNumber, numbers.back().Column,
                            "pitch " + std::to_string(numbers.back().Value) + " has no duration; left out"});
    if (!sounds) return text.FailAt(error, start, "the tune sounds no note");
    return true;
}

// Whole numbers only, at least a tempo and one pair.
bool HoldsTuneNumbers(TuneText text) {
    // text is a copy, so the caller's position stays put; the error is dropped.
    std::vector<Number> numbers;
    TuneError error;
    return ReadNumbers(text, numbers, error) && numbers.size() >= 3;
}

}  // namespace

bool RecognisesGrub(std::string_view input) {
    bool found = false;
    for (const std::string_view line : SplitLines(input)) {
        GrubLine grub = ClassifyLine(line, 0);
        switch (grub.Kind) {
        case LineKind::Nothing: continue;
        case LineKind::OtherSetting: return false;
        // The setting's name is enough: its value is not checked here, and ReadTune reports what
        // is wrong with it.
        case LineKind::Setting: break;
        case LineKind::PlayCommand: {
            // The loader's file names begin with a device in brackets or a slash.
            grub.Text.SkipBlanks();
            const char first = grub.Text.Peek();
            // A file name is accepted here, although ReadTune refuses it with an error that says
            // why.
            if (first != '/' && first != '(' && !HoldsTuneNumbers(grub.Text)) return false;
            break;
        }
        case LineKind::Numbers:
            if (!HoldsTuneNumbers(grub.Text)) return false;
            break;
        }
        found = true;
    }
    return found;
}

std::vector<TuneRead> ReadGrubTunes(std::string_view input, const TuneChoice&) {
    std::vector<TuneRead> tunes;
    const std::vector<std::string_view> lines = SplitLines(input);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        GrubLine grub = ClassifyLine(lines[i], static_cast<int>(i) + 1);
        if (grub.Kind == LineKind::Nothing || grub.Kind == LineKind::OtherSetting) continue;
        TuneRead read;
        TuneError error;
        // A failing line keeps its error in its own TuneRead, and the lines after it are still
        // read.
        if (!ReadTune(grub, read.Found, read.Warnings, error)) read.Error = error;
        tunes.push_back(std::move(read));
    }
    return tunes;
}
