#include "mld/formats/play_string_reader.h"

#include "song/song_interpreter.h"
#include "mld/formats/tune_text.h"

namespace {

constexpr int HighestOctave = 6, HighestNoteNumber = 84;
constexpr int LowestTempo = 32, HighestTempo = 255, LongestLengthDivisor = 64;

// The number after a command letter, within low to high.
bool ReadArgument(TuneText& text, char command, long low, long high, long& value, TuneError& error) {
    text.SkipBlanks();
    if (!text.NextIsDigit()) return text.Fail(error, std::string(1, command) + " needs a number");
    const int column = text.Column();
    value = text.ReadNumber();
    if (value < low || value > high)
        return text.FailAt(error, column, std::string(1, command) + " " + std::to_string(value) + " is not " +
                                              std::to_string(low) + " to " + std::to_string(high));
    return true;
}

// An optional length after a note or pause; 0 when none is given.
bool ReadOptionalLength(TuneText& text, char command, long& length, TuneError& error) {
    text.SkipBlanks();
    length = 0;
    if (!text.NextIsDigit()) return true;
    return ReadArgument(text, command, 1, LongestLengthDivisor, length, error);
}

// The dots after a note or pause, each making it half as long again. Each dot multiplies, so a
// short run of them would make a note of days: one longer than the longest WAIT is refused.
bool ReadDots(TuneText& text, char command, int column, double& hundredths, TuneError& error) {
    for (;;) {
        text.SkipBlanks();
        if (text.Peek() != '.') return true;
        hundredths *= 1.5;
        ++text.At;
        if (hundredths > LongestWait)
            return text.FailAt(error, column, std::string(1, command) + " with its dots is longer than " +
                                                  std::to_string(LongestWait / 100) + " s");
    }
}

// The note's text for a warning: blanks may stand inside it and after it; a tab shows as a blank.
std::string NoteAsWritten(std::string_view written) {
    std::string note(written.substr(0, written.find_last_not_of(" \t") + 1));
    for (char& c : note)
        if (c == '\t') c = ' ';
    return note;
}

double NoteHundredths(const PlayState& state, long length) {
    return 24000.0 / static_cast<double>(state.Tempo * length);
}

void AddNote(Tune& tune, const PlayState& state, double hz, double hundredths, std::string note, int line,
             int column) {
    TuneEvent sound{hz, hundredths * state.Sounding, std::move(note), line, column};
    TuneEvent silence{0, hundredths - sound.Hundredths, "", line, column};
    tune.Events.push_back(sound);
    if (silence.Hundredths > 0) tune.Events.push_back(silence);
}

// The string of a PLAY statement, or the whole line.
void FindMacroString(TuneText& text) {
    text.SkipBlanks();
    const std::string_view rest = text.Line.substr(text.At);
    if (rest.size() >= 4 && (rest[0] | 32) == 'p' && (rest[1] | 32) == 'l' && (rest[2] | 32) == 'a' &&
        (rest[3] | 32) == 'y') {
        text.At += 4;
        text.SkipBlanks();
    }
    if (text.Peek() == '"') {
        ++text.At;
        const auto close = text.Line.find('"', text.At);
        if (close != std::string_view::npos) text.End = close;
    }
}

}  // namespace

bool ReadPlayCommands(TuneText& text, PlayState& state, Tune& tune, TuneError& error) {
    const int lineNumber = text.LineNumber;
    for (;;) {
        text.SkipBlanks();
        if (text.AtEnd()) break;
        const int column = text.Column();
        const std::size_t start = text.At;
        const char command = text.PeekUpper();
        ++text.At;
        long value = 0;
        const int semitone = SemitoneAboveC(command);
        if (semitone >= 0) {
            text.SkipBlanks();
            int accidental = 0;
            if (text.Peek() == '#' || text.Peek() == '+') accidental = 1;
            if (text.Peek() == '-') accidental = -1;
            if (accidental != 0) ++text.At;
            if (!ReadOptionalLength(text, command, value, error)) return false;
            double hundredths = NoteHundredths(state, value != 0 ? value : state.Length);
            if (!ReadDots(text, command, column, hundredths, error)) return false;
            const int fromA440 = static_cast<int>(state.Octave - 3) * 12 + semitone + accidental - 9;
            const std::string note =
                "O" + std::to_string(state.Octave) + " " + NoteAsWritten(text.Line.substr(start, text.At - start));
            AddNote(tune, state, SemitonesFromA440(fromA440), hundredths, note, lineNumber, column);
            continue;
        }
        switch (command) {
        case 'N': {
            if (!ReadArgument(text, 'N', 0, HighestNoteNumber, value, error)) return false;
            double hundredths = NoteHundredths(state, state.Length);
            if (!ReadDots(text, 'N', column, hundredths, error)) return false;
            const std::string note = "N" + std::to_string(value);
            if (value == 0)
                tune.Events.push_back({0, hundredths, note, lineNumber, column});
            else
                AddNote(tune, state, SemitonesFromA440(static_cast<int>(value) - 46), hundredths, note, lineNumber,
                        column);
            break;
        }
        case 'P': {
            if (!ReadArgument(text, 'P', 1, LongestLengthDivisor, value, error)) return false;
            double hundredths = NoteHundredths(state, value);
            if (!ReadDots(text, 'P', column, hundredths, error)) return false;
            tune.Events.push_back({0, hundredths, "P", lineNumber, column});
            break;
        }
        case 'L':
            if (!ReadArgument(text, 'L', 1, LongestLengthDivisor, state.Length, error)) return false;
            break;
        case 'O':
            if (!ReadArgument(text, 'O', 0, HighestOctave, state.Octave, error)) return false;
            break;
        case 'T':
            if (!ReadArgument(text, 'T', LowestTempo, HighestTempo, state.Tempo, error)) return false;
            break;
        // The octave stays at its limits.
        case '<':
            if (state.Octave > 0) --state.Octave;
            break;
        case '>':
            if (state.Octave < HighestOctave) ++state.Octave;
            break;
        case 'M': {
            text.SkipBlanks();
            const char mode = text.PeekUpper();
            if (mode == 'N') state.Sounding = 7.0 / 8.0;
            else if (mode == 'L') state.Sounding = 1.0;
            else if (mode == 'S') state.Sounding = 3.0 / 4.0;
            else if (mode != 'F' && mode != 'B')  // foreground and background: nothing to do here
                return text.Fail(error, "M must be followed by N, L, S, F or B");
            ++text.At;
            break;
        }
        default:
            return text.FailAt(error, column, "unknown command " + QuotedCharacter(text.Line[start]));
        }
    }
    return true;
}

namespace {

bool ReadPlayTune(std::string_view line, int lineNumber, Tune& tune, TuneError& error) {
    tune.Events.clear();
    TuneText text{line, 0, line.size(), lineNumber};
    FindMacroString(text);
    PlayState state;
    if (!ReadPlayCommands(text, state, tune, error)) return false;
    if (tune.Events.empty()) return text.Fail(error, "the tune has no notes");
    return true;
}

}  // namespace

bool RecognisesPlay(std::string_view) { return true; }

std::vector<TuneRead> ReadPlayTunes(std::string_view input, const TuneChoice&) {
    return ReadTunePerLine(input, ReadPlayTune);
}
