/*
 * Reads a tone file, one command a line, into a single tune. ClassifyLine names the command of a
 * line from its first character and leaves the text after the word ready to read; both the
 * recognition of the format and the reading start from it. Reading carries a TonState from line to
 * line, so time unit, sound-off, octave and pitch act on the lines after them. Recognition is the
 * stricter of the two, as it also wants command words spelt as the format has them.
 */
#include "mld/formats/ton_reader.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>

#include "mld/formats/tune_text.h"
#include "song_format/song_format.h"

namespace {

constexpr double DefaultPitch = 523.50;  // C of octave 5
constexpr long DefaultOctave = 4, HighestOctave = 9;
// Far beyond hearing, and within what the song's octaves fold into range.
constexpr double LongestMs = LongestWait * 10.0, HighestHz = 100000;

enum class TonCommand { Comment, Tone, Time, Rest, Stacato, Octave, Pitch, Visual, Quit, Unknown };

// The commands' names, each known by its first letter.
struct CommandName {
    std::string_view Name;
    TonCommand Command;
};
// No name here begins with a to g, since ClassifyLine takes those letters for notes before it
// looks at this table.
constexpr CommandName Commands[] = {
    {"time", TonCommand::Time},       {"rest", TonCommand::Rest},     {"stacato", TonCommand::Stacato},
    {"staccato", TonCommand::Stacato}, {"octave", TonCommand::Octave}, {"pitch", TonCommand::Pitch},
    {"visual", TonCommand::Visual},   {"quit", TonCommand::Quit},
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNoteLetter(char c) { return (c >= 'a' && c <= 'g') || (c >= 'A' && c <= 'G'); }

// Word and Text are views into the input, which must outlive the line.
struct TonLine {
    TonCommand Command = TonCommand::Comment;
    std::string_view Word;
    bool WordOfTheFormat = false;  // the command's name or its start, a note or a number
    TuneText Text;                 // after the word and its blanks
    bool BlankAfterWord = false;
};

bool IsNumberWord(std::string_view word) {
    return !word.empty() && word.find_first_not_of("0123456789.") == std::string_view::npos &&
           word.find_first_of("0123456789") != std::string_view::npos;
}

TonLine ClassifyLine(std::string_view line, int lineNumber) {
    TonLine ton;
    const unsigned char first = line.empty() ? 0 : static_cast<unsigned char>(line[0]);
    // An empty line, an indented one, or one that begins with a sign or a byte above 127 is a
    // comment. The test for 128 comes first, so the locale has no say in it.
    if (first >= 128 || !std::isalnum(first)) return ton;
    std::size_t end = 0;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    ton.Word = line.substr(0, end);
    ton.Text = {line, end, line.size(), lineNumber};
    ton.Text.SkipBlanks();
    ton.BlankAfterWord = ton.Text.At > end;
    if (IsDigit(line[0]) || IsNoteLetter(line[0])) {
        ton.Command = TonCommand::Tone;
        ton.WordOfTheFormat = IsDigit(line[0]) ? IsNumberWord(ton.Word)
                                               : ton.Word.size() == 1 || (ton.Word.size() == 2 && IsDigit(ton.Word[1]));
        return ton;
    }
    ton.Command = TonCommand::Unknown;
    const char letter = static_cast<char>(std::tolower(first));
    // The first letter alone decides the command, so "Tempo 50" is read as Time, but
    // WordOfTheFormat stays false for it and recognition turns it down. The loop goes on after a
    // match because two spellings share the s: "stacc" is a start of the second only.
    for (const CommandName& name : Commands) {
        if (name.Name[0] != letter) continue;
        ton.Command = name.Command;
        bool prefix = ton.Word.size() <= name.Name.size();
        for (std::size_t i = 0; prefix && i < ton.Word.size(); ++i)
            prefix = std::tolower(static_cast<unsigned char>(ton.Word[i])) == name.Name[i];
        ton.WordOfTheFormat = ton.WordOfTheFormat || prefix;
    }
    return ton;
}

// A number at the text's place, with a sign when signed, as Octave and Pitch take them.
bool StartsNumber(const TuneText& text, bool signedNumber, bool decimal) {
    // Works on a copy, so the caller's place in the line does not move.
    TuneText at = text;
    if (signedNumber && (at.Peek() == '+' || at.Peek() == '-')) ++at.At;
    return at.NextIsDigit() || (decimal && at.Peek() == '.');
}

// A decimal number (digits and a point) at the text's place.
bool ReadDecimal(TuneText& text, double& value) {
    // All digits and points are taken first and must then form one number: "1.2.3" fails because
    // the conversion stops at the second point, and a point alone or no character at all fails
    // too.
    const std::size_t start = text.At;
    while (!text.AtEnd() && (text.NextIsDigit() || text.Peek() == '.')) ++text.At;
    const char* first = text.Line.data() + start;
    const char* last = text.Line.data() + text.At;
    const auto [stop, problem] = std::from_chars(first, last, value, std::chars_format::fixed);
    return first != last && problem == std::errc() && stop == last;
}

// The sign of a relative Octave or Pitch: +1, -1, or 0 when the value is set.
int ReadSign(TuneText& text) {
    const char c = text.Peek();
    if (c != '+' && c != '-') return 0;
    ++text.At;
    return c == '+' ? 1 : -1;
}

struct TonState {
    double UnitMs = 1, StacatoMs = 0, Pitch = DefaultPitch;
    long Octave = DefaultOctave;
    std::optional<std::size_t> VisualGoingOn;  // the event whose text a backslash left open
};

// Pitch is the C of octave 5, and a capital letter is the sharp of the small one. With the
// defaults "a" is 523.5 * 2^(-1 + 9/12), about 440 Hz, and "A" about 466 Hz. A second character is
// taken for a digit unchecked, so the caller must have seen WordOfTheFormat true.
double NoteHz(const TonState& state, std::string_view word) {
    const long octave = word.size() == 2 ? word[1] - '0' : state.Octave;
    const bool sharp = word[0] >= 'A' && word[0] <= 'G';
    const int semitones = SemitoneAboveC(static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])))) + (sharp ? 1 : 0);
    return state.Pitch * std::pow(2.0, static_cast<double>(octave - 5) + semitones / 12.0);
}

// A length of count units; false when it is longer than a tune's note may be.
bool LengthOf(TuneText& text, const TonState& state, const char* what, double& ms, TuneError& error) {
    if (!text.NextIsDigit()) return text.Fail(error, std::string("a length in units expected after the ") + what);
    const int column = text.Column();
    // With a unit of 50 ms a count of 4 gives 200 ms. The product is made in double, so a large
    // count with a large unit meets the limit below instead of overflowing an integer.
    ms = static_cast<double>(text.ReadNumber()) * state.UnitMs;
    if (ms > LongestMs)
        return text.FailAt(error, column, std::string("the ") + what + " is longer than " +
                                              std::to_string(static_cast<long>(LongestMs / 1000)) + " s");
    return true;
}

// Adds a tone as its sounding part and then the silence of the sound-off, in hundredths: 200 ms
// with a Stacato of 30 becomes 17 and 3. A sound-off as long as the tone or longer leaves only
// silence, of the tone's full length. A frequency of 0 is a rest, to which the sound-off does not
// apply.
void AddTone(Tune& tune, const TonState& state, double hz, double ms, const TonLine& ton) {
    const int line = ton.Text.LineNumber;
    if (hz == 0) {
        tune.Events.push_back({0, ms / 10, "", line, 1});
        return;
    }
    const double sounding = std::max(0.0, ms - state.StacatoMs);
    std::vector<TuneEvent>& events = tune.Events;
    // Without a sound-off the speaker goes on with a tone of the same frequency: one note.
    const bool goesOn = state.StacatoMs == 0 && !events.empty() && events.back().Comment.empty() &&
                        events.back().Hz != 0 && std::lround(events.back().Hz) == std::lround(hz);
    if (goesOn)
        events.back().Hundredths += sounding / 10;
    else if (sounding > 0)
        events.push_back({hz, sounding / 10, std::string(ton.Word), line, 1});
    if (ms > sounding) events.push_back({0, (ms - sounding) / 10, "", line, 1});
}

// The text, up to a backslash at its end (blanks may follow it), goes on with the next Visual
// text on the same line, tones between them or not: one comment where its first part stands.
void AddVisual(Tune& tune, TonState& state, const TuneText& text) {
    // For "Hello \" then a tone then "world", the first text is kept as "Hello " with its blank,
    // since blanks are cut only before the backslash is removed. The second is added to that same
    // event, so "Hello world" stands ahead of the tone.
    std::string_view shown = text.Line.substr(text.At);
    while (!shown.empty() && IsBlank(shown.back())) shown.remove_suffix(1);
    const bool goesOn = shown.ends_with('\\');
    if (goesOn) shown.remove_suffix(1);
    if (state.VisualGoingOn) {
        tune.Events[*state.VisualGoingOn].Comment += shown;
    } else if (!shown.empty()) {
        TuneEvent comment;
        comment.Comment = shown;
        comment.Line = text.LineNumber;
        comment.Column = text.Column();
        tune.Events.push_back(comment);
    }
    if (!goesOn) state.VisualGoingOn.reset();
    else if (!state.VisualGoingOn && !shown.empty()) state.VisualGoingOn = tune.Events.size() - 1;
}

bool ReadCommand(TonLine& ton, TonState& state, Tune& tune, TuneError& error) {
    TuneText& text = ton.Text;
    if (ton.Command == TonCommand::Comment) return true;
    if (ton.Command == TonCommand::Unknown)
        return text.FailAt(error, 1, "unknown command \"" + std::string(ton.Word) +
                                         "\" (Time, Rest, Stacato, Octave, Pitch, Visual, Quit, a note or a frequency)");
    // Handled before the check for blanks, because a Visual with nothing after it is allowed; it
    // may be what ends a text left open.
    if (ton.Command == TonCommand::Visual) {
        AddVisual(tune, state, text);
        return true;
    }
    if (!ton.BlankAfterWord)
        return text.FailAt(error, 1, "\"" + std::string(ton.Word) + "\" needs blanks and a number after it");
    switch (ton.Command) {
    case TonCommand::Comment:
    case TonCommand::Unknown:
    case TonCommand::Visual:
    case TonCommand::Quit: return true;
    case TonCommand::Tone: {
        double hz = 0;
        if (IsDigit(ton.Word[0])) {
            // The word is read as a text of its own that ends where the word does, so "440x" is
            // refused for what is left after the number.
            TuneText word{text.Line, 0, ton.Word.size(), text.LineNumber};
            if (!ReadDecimal(word, hz) || !word.AtEnd()) return text.FailAt(error, 1, "a frequency in Hz expected");
            if (hz > HighestHz) return text.FailAt(error, 1, "a frequency above 100000 Hz");
        } else if (!ton.WordOfTheFormat) {
            return text.FailAt(error, 1, "unknown note \"" + std::string(ton.Word) + "\" (a letter and an octave digit)");
        } else {
            hz = NoteHz(state, ton.Word);
        }
        double ms = 0;
        if (!LengthOf(text, state, "tone", ms, error)) return false;
        AddTone(tune, state, hz, ms, ton);
        return true;
    }
    case TonCommand::Rest: {
        double ms = 0;
        if (!LengthOf(text, state, "rest", ms, error)) return false;
        // Passing 0 Hz makes it a silence; a tone line with the frequency 0 takes the same path.
        AddTone(tune, state, 0, ms, ton);
        return true;
    }
    case TonCommand::Time:
    case TonCommand::Stacato: {
        if (!text.NextIsDigit()) return text.Fail(error, "a number of milliseconds expected");
        const long ms = text.ReadNumber();
        // A unit of 0 would make every later length 0. A Stacato of 0 is valid and turns the
        // sound-off off again, after which equal tones join into one note.
        if (ton.Command == TonCommand::Time && ms == 0) return text.FailAt(error, 1, "a time unit of 0 ms");
        (ton.Command == TonCommand::Time ? state.UnitMs : state.StacatoMs) = static_cast<double>(ms);
        return true;
    }
    case TonCommand::Octave: {
        const int sign = ReadSign(text);
        if (!text.NextIsDigit()) return text.Fail(error, "an octave expected");
        // A signed number moves the current octave and an unsigned one replaces it: from octave 4,
        // "-2" gives 4 - 2 = 2 and "2" gives 0 + 2. The result is checked before it is stored.
        const long octave = (sign == 0 ? 0 : state.Octave) + (sign < 0 ? -1 : 1) * text.ReadNumber();
        if (octave < 0 || octave > HighestOctave)
            return text.FailAt(error, 1, "octave " + std::to_string(octave) + " is not 0 to " + std::to_string(HighestOctave));
        state.Octave = octave;
        return true;
    }
    case TonCommand::Pitch: {
        const int sign = ReadSign(text);
        double hz = 0;
        if (!ReadDecimal(text, hz)) return text.Fail(error, "a pitch in Hz expected");
        // Relative in the same way as Octave: "+10" on the default gives 533.5 Hz. It has to stay
        // above 0, because NoteHz multiplies by it.
        const double pitch = (sign == 0 ? 0 : state.Pitch) + (sign < 0 ? -hz : hz);
        if (pitch <= 0) return text.FailAt(error, 1, "the pitch would be 0 Hz or less");
        if (pitch > HighestHz) return text.FailAt(error, 1, "the pitch would be above 100000 Hz");
        state.Pitch = pitch;
        return true;
    }
    }
    return true;
}

}  // namespace

// Looks at the lines up to Quit and gives up at the first one that does not fit. At least one tone
// is needed, and besides it a sign that the file is not merely rows of numbers: "440 200" is such
// a sign, "440 200 300" is not, and a line that begins with a command or note word is. The line
// number 0 does no harm, as no error is reported from here.
bool RecognisesTon(std::string_view input) {
    bool tone = false, sure = false;
    for (const std::string_view line : SplitLines(input)) {
        const TonLine ton = ClassifyLine(line, 0);
        if (ton.Command == TonCommand::Comment) continue;
        if (!ton.WordOfTheFormat || ton.Command == TonCommand::Unknown) return false;
        if (ton.Command == TonCommand::Quit) break;
        if (ton.Command == TonCommand::Visual) {
            sure = true;
            continue;
        }
        const bool signedNumber = ton.Command == TonCommand::Octave || ton.Command == TonCommand::Pitch;
        if (!ton.BlankAfterWord || !StartsNumber(ton.Text, signedNumber, ton.Command == TonCommand::Pitch)) return false;
        tone = tone || ton.Command == TonCommand::Tone;
        // A word of letters, or a frequency and a length with no number after them: a line of
        // three numbers or more is as much a boot-loader tune.
        TuneText after = ton.Text;
        after.ReadNumber();
        after.SkipBlanks();
        sure = sure || !IsDigit(ton.Word[0]) || !after.NextIsDigit();
    }
    return tone && sure;
}

std::vector<TuneRead> ReadTonTunes(std::string_view input, const TuneChoice&) {
    TuneRead read;
    TonState state;
    const std::vector<std::string_view> lines = SplitLines(input);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        TonLine ton = ClassifyLine(lines[i], static_cast<int>(i) + 1);
        // Lines after Quit are not looked at, so whatever stands there cannot cause an error.
        if (ton.Command == TonCommand::Quit) break;
        TuneError error;
        if (!ReadCommand(ton, state, read.Found, error)) {
            read.Error = error;
            return {read};
        }
    }
    bool sounds = false;
    for (const TuneEvent& event : read.Found.Events) sounds = sounds || event.Hz != 0;
    if (!sounds) read.Error = TuneError{0, 0, "the tone file sounds no note"};
    return {read};
}
