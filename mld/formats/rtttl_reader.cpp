/*
 * Reads ring-tone lines by splitting each at its first two colons into name, defaults and notes.
 * The defaults are read before the notes, because a note that leaves out its duration or octave
 * takes them from there, and the beat sets the length of every note. The parts are read through
 * TuneText windows on the same whole line, so the columns in errors count from the line's start.
 * The first error ends the reading of its line.
 */
#include "mld/formats/rtttl_reader.h"

#include <algorithm>

#include "mld/formats/tune_text.h"

namespace {

// What holds for a default the line does not give; the defaults part may be empty, as in
// "name::c,d".
constexpr int DefaultDuration = 4, DefaultOctave = 6, DefaultBeat = 63;
constexpr int HighestBeat = 900;

bool IsDuration(long value) {
    return value == 1 || value == 2 || value == 4 || value == 8 || value == 16 || value == 32 || value == 64;
}

// The note letters, with h for b.
int NoteSemitone(char upper) { return SemitoneAboveC(upper == 'H' ? 'B' : upper); }

struct Defaults {
    long Duration = DefaultDuration;
    long Octave = DefaultOctave;
    long Beat = DefaultBeat;
};

// Reads up to the end of its window, which is the second colon. Commas are skipped before a key,
// so doubled, leading and trailing ones do no harm, but two defaults with only a blank between
// them are refused.
bool ReadDefaults(TuneText& text, Defaults& defaults, TuneError& error) {
    for (;;) {
        text.SkipBlanks();
        if (text.AtEnd()) return true;
        if (text.Peek() == ',') {
            ++text.At;
            continue;
        }
        const char key = text.PeekUpper();
        const int keyColumn = text.Column();
        if (key != 'D' && key != 'O' && key != 'B')
            return text.Fail(error, "unknown default " + QuotedCharacter(text.Peek()) + " (d, o or b)");
        ++text.At;
        text.SkipBlanks();
        if (text.Peek() != '=') return text.Fail(error, "\"=\" expected after the default's letter");
        ++text.At;
        text.SkipBlanks();
        if (!text.NextIsDigit()) return text.Fail(error, "a number expected after \"=\"");
        const int valueColumn = text.Column();
        const long value = text.ReadNumber();
        // A default given twice counts once: the last one.
        if (key == 'D') {
            if (!IsDuration(value))
                return text.FailAt(error, valueColumn, "duration " + std::to_string(value) +
                                                            " is not 1, 2, 4, 8, 16, 32 or 64");
            defaults.Duration = value;
        } else if (key == 'O') {
            if (value > 9) return text.FailAt(error, valueColumn, "octave " + std::to_string(value) + " is not 0 to 9");
            defaults.Octave = value;
        } else {
            if (value < 1 || value > HighestBeat)
                return text.FailAt(error, valueColumn, "tempo " + std::to_string(value) + " is not 1 to " +
                                                            std::to_string(HighestBeat) + " beats a minute");
            defaults.Beat = value;
        }
        text.SkipBlanks();
        if (!text.AtEnd() && text.Peek() != ',')
            return text.Fail(error, "\",\" expected after the default " + std::string(1, static_cast<char>(key + 32)) +
                                        " of column " + std::to_string(keyColumn));
    }
}

// The order is duration, letter, sharp, dot, octave, dot: the dot may stand before or after the
// octave ("8c.6" or "8c6."), though not in both places. No blanks are skipped until the note is
// complete, so "8 c" is an error. The caller has already skipped blanks and commas.
bool ReadNote(TuneText& text, const Defaults& defaults, Tune& tune, TuneError& error) {
    const std::size_t start = text.At;
    const int column = text.Column();
    long duration = defaults.Duration;
    if (text.NextIsDigit()) {
        const int durationColumn = text.Column();
        duration = text.ReadNumber();
        if (!IsDuration(duration))
            return text.FailAt(error, durationColumn,
                               "duration " + std::to_string(duration) + " is not 1, 2, 4, 8, 16, 32 or 64");
    }
    const char letter = text.PeekUpper();
    const bool pause = letter == 'P';
    const int semitone = NoteSemitone(letter);
    if (!pause && semitone < 0) {
        if (text.AtEnd() || text.Peek() == ',') return text.Fail(error, "a note letter expected");
        return text.Fail(error, "unknown note " + QuotedCharacter(text.Peek()));
    }
    ++text.At;
    int sharp = 0;
    if (text.Peek() == '#') {
        if (pause) return text.Fail(error, "a pause cannot be sharp");
        sharp = 1;
        ++text.At;
    }
    bool dotted = false;
    if (text.Peek() == '.') {
        dotted = true;
        ++text.At;
    }
    long octave = defaults.Octave;
    if (text.NextIsDigit()) {
        const int octaveColumn = text.Column();
        octave = text.ReadNumber();
        if (octave > 9) return text.FailAt(error, octaveColumn, "octave " + std::to_string(octave) + " is not 0 to 9");
    }
    if (text.Peek() == '.') {
        if (dotted) return text.Fail(error, "a note has at most one dot");
        dotted = true;
        ++text.At;
    }
    // Taken before the blanks are skipped, so that the note's text in the event ends with its last
    // character.
    const std::size_t end = text.At;
    text.SkipBlanks();
    if (!text.AtEnd() && text.Peek() != ',')
        return text.Fail(error, "unexpected " + QuotedCharacter(text.Peek()) + " in a note");

    TuneEvent event;
    // A whole note is four beats, 4 * 6000 = 24000 hundredths at one beat a minute. With b=63 a
    // quarter lasts 24000 / (63 * 4), about 95 hundredths, and a dot makes that about 143.
    event.Hundredths = 24000.0 / static_cast<double>(defaults.Beat * duration) * (dotted ? 1.5 : 1.0);
    // Counted in semitones from A of octave 4: "d#6" gives (6 - 4) * 12 + 2 + 1 - 9 = 18. A pause
    // leaves Hz as the event starts with, and an octave written after it has no effect.
    if (!pause) event.Hz = SemitonesFromA440(static_cast<int>(octave - 4) * 12 + semitone + sharp - 9);
    event.Note = std::string(text.Line.substr(start, end - start));
    event.Line = text.LineNumber;
    event.Column = column;
    tune.Events.push_back(event);
    return true;
}

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool ReadRtttlTune(std::string_view line, int lineNumber, Tune& tune, TuneError& error) {
    tune = Tune{};
    TuneText text{line, 0, line.size(), lineNumber};
    const auto nameEnd = line.find(':');
    if (nameEnd == std::string_view::npos) return text.Fail(error, "\"name:defaults:notes\" expected");
    const auto defaultsEnd = line.find(':', nameEnd + 1);
    if (defaultsEnd == std::string_view::npos) {
        // Puts the error's column at the end of the line, where the missing colon would stand.
        text.At = line.size();
        return text.Fail(error, "a second \":\" expected after the defaults");
    }
    tune.Name = Trimmed(line.substr(0, nameEnd));

    Defaults defaults;
    TuneText defaultsText{line, nameEnd + 1, defaultsEnd, lineNumber};
    if (!ReadDefaults(defaultsText, defaults, error)) return false;

    TuneText notes{line, defaultsEnd + 1, line.size(), lineNumber};
    for (;;) {
        notes.SkipBlanks();
        if (notes.AtEnd()) break;
        if (notes.Peek() == ',') {  // an empty place between commas, or a comma at the end
            ++notes.At;
            continue;
        }
        if (!ReadNote(notes, defaults, tune, error)) return false;
    }
    if (tune.Events.empty()) return notes.Fail(error, "the tune has no notes");
    return true;
}

}  // namespace

// Two colons in the first line that is not blank are enough; whether the defaults and notes can be
// read shows only when the tune is read.
bool RecognisesRtttl(std::string_view input) {
    const std::string_view line = FirstTextLine(input);
    return std::count(line.begin(), line.end(), ':') >= 2;
}

std::vector<TuneRead> ReadRtttlTunes(std::string_view input, const TuneChoice&) {
    return ReadTunePerLine(input, ReadRtttlTune);
}
