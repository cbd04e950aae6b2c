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

// A command as it stands in the text: its letter, upper-cased, and where it begins.
struct CommandAt {
    char Letter;
    int Line, Column;
    std::size_t Start;
};

// A note by its letter (semitone above C), with an optional sharp or flat, length and dots.
bool ReadLetterNote(TuneText& text, const CommandAt& command, int semitone, const PlayState& state, Tune& tune,
                    TuneError& error) {
    text.SkipBlanks();
    int accidental = 0;
    if (text.Peek() == '#' || text.Peek() == '+') accidental = 1;
    if (text.Peek() == '-') accidental = -1;
    if (accidental != 0) ++text.At;
    long length = 0;
    if (!ReadOptionalLength(text, command.Letter, length, error)) return false;
    double hundredths = NoteHundredths(state, length != 0 ? length : state.Length);
    if (!ReadDots(text, command.Letter, command.Column, hundredths, error)) return false;
    const int fromA440 = static_cast<int>(state.Octave - 3) * 12 + semitone + accidental - 9;
    const std::string note = "O" + std::to_string(state.Octave) + " " +
                             NoteAsWritten(text.Line.substr(command.Start, text.At - command.Start));
    AddNote(tune, state, SemitonesFromA440(fromA440), hundredths, note, command.Line, command.Column);
    return true;
}

// N: a note by its number from 1, N0 a rest, at the current length.
bool ReadNumberedNote(TuneText& text, const CommandAt& command, const PlayState& state, Tune& tune,
                      TuneError& error) {
    long number = 0;
    if (!ReadArgument(text, 'N', 0, HighestNoteNumber, number, error)) return false;
    double hundredths = NoteHundredths(state, state.Length);
    if (!ReadDots(text, 'N', command.Column, hundredths, error)) return false;
    const std::string note = "N" + std::to_string(number);
    if (number == 0)
        tune.Events.push_back({0, hundredths, note, command.Line, command.Column});
    else
        AddNote(tune, state, SemitonesFromA440(static_cast<int>(number) - 46), hundredths, note, command.Line,
                command.Column);
    return true;
}

bool ReadPause(TuneText& text, const CommandAt& command, const PlayState& state, Tune& tune, TuneError& error) {
    long length = 0;
    if (!ReadArgument(text, 'P', 1, LongestLengthDivisor, length, error)) return false;
    double hundredths = NoteHundredths(state, length);
    if (!ReadDots(text, 'P', command.Column, hundredths, error)) return false;
    tune.Events.push_back({0, hundredths, "P", command.Line, command.Column});
    return true;
}

// M and its letter: the part of each note that sounds.
bool ReadMusicMode(TuneText& text, PlayState& state, TuneError& error) {
    text.SkipBlanks();
    const char mode = text.PeekUpper();
    if (mode == 'N') state.Sounding = 7.0 / 8.0;
    else if (mode == 'L') state.Sounding = 1.0;
    else if (mode == 'S') state.Sounding = 3.0 / 4.0;
    else if (mode != 'F' && mode != 'B')  // foreground and background: nothing to do here
        return text.Fail(error, "M must be followed by N, L, S, F or B");
    ++text.At;
    return true;
}

// The command whose letter was just read, with what follows it.
bool ReadCommand(TuneText& text, const CommandAt& command, PlayState& state, Tune& tune, TuneError& error) {
    if (const int semitone = SemitoneAboveC(command.Letter); semitone >= 0)
        return ReadLetterNote(text, command, semitone, state, tune, error);
    switch (command.Letter) {
    case 'N': return ReadNumberedNote(text, command, state, tune, error);
    case 'P': return ReadPause(text, command, state, tune, error);
    case 'L': return ReadArgument(text, 'L', 1, LongestLengthDivisor, state.Length, error);
    case 'O': return ReadArgument(text, 'O', 0, HighestOctave, state.Octave, error);
    case 'T': return ReadArgument(text, 'T', LowestTempo, HighestTempo, state.Tempo, error);
    // The octave stays at its limits.
    case '<':
        if (state.Octave > 0) --state.Octave;
        return true;
    case '>':
        if (state.Octave < HighestOctave) ++state.Octave;
        return true;
    case 'M': return ReadMusicMode(text, state, error);
    default: return text.FailAt(error, command.Column, "unknown command " + QuotedCharacter(text.Line[command.Start]));
    }
}

}  // namespace

bool ReadPlayCommands(TuneText& text, PlayState& state, Tune& tune, TuneError& error) {
    for (;;) {
        text.SkipBlanks();
        if (text.AtEnd()) return true;
        const CommandAt command{text.PeekUpper(), text.LineNumber, text.Column(), text.At};
        ++text.At;
        if (!ReadCommand(text, command, state, tune, error)) return false;
    }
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

bool RecognisesPlay(std::string_view input) {
    const std::string_view line = FirstTextLine(input);
    Tune tune;
    TuneError error;
    return line.empty() || ReadPlayTune(line, 1, tune, error);
}

std::vector<TuneRead> ReadPlayTunes(std::string_view input, const TuneChoice&) {
    return ReadTunePerLine(input, ReadPlayTune);
}
