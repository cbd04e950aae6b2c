/*
 * Turns shell command lines into notes and rests without running them. ShellWords splits the input
 * into commands of words, each word keeping the line and column where it began, and stops at an
 * unclosed quote or at something a shell would expand, redirect or run otherwise. ReadCommands
 * then takes the commands in order: ReadBeepCommand gathers options into a BeepNote, and AddNote
 * turns each finished note into events. ReadBeepTunes joins the two stages and picks the error
 * that stands first in the input; RecognisesBeep needs the first stage alone.
 */
#include "mld/formats/beep_reader.h"

#include <charconv>
#include <cctype>
#include <string>
#include <utility>

#include "song_format/song_format.h"

namespace {

constexpr std::string_view NothingRuns = "; mld runs nothing and reads only beep's options";
constexpr double HighestHz = 20000;
// LongestWait counts hundredths of a second, so ten times it is milliseconds.
constexpr long LongestMs = LongestWait * 10L, MostRepeats = 100;

struct Word {
    std::string Text;
    int Line = 0, Column = 0;
};
using Command = std::vector<Word>;

// The shell's words of the input, in commands; what the shell would do more than run a command
// with its words is an error where it stands.
class ShellWords {
public:
    explicit ShellWords(std::string_view input) : Input(input) {}

    // The commands read; on an error, those before it and (lastIsPartial) the start of the one it
    // stands in.
    bool Read(std::vector<Command>& commands, bool& lastIsPartial, TuneError& error) {
        const bool read = ReadAll(error);
        // This has to be worked out before EndCommand, which empties Current and clears InWord.
        // When it is true, EndCommand is sure to push a command, so the caller can pop the last
        // one.
        lastIsPartial = !read && (InWord || !Current.empty());
        EndCommand();
        commands = std::move(Commands);
        return read;
    }

private:
    std::string_view Input;
    std::size_t At = 0, LineStart = 0;
    int Line = 1;
    bool StartOfLine = true;  // nothing but blanks before At on its line
    std::vector<Command> Commands;
    Command Current;
    Word Pending;
    // Kept apart from Pending's text because a quoted '' is a word too, though an empty one.
    bool InWord = false;

    int Column() const { return static_cast<int>(At - LineStart) + 1; }
    char CharAt(std::size_t offset) const { return At + offset < Input.size() ? Input[At + offset] : '\0'; }
    // The length of the line end standing offset characters on, 0 if there is none; CR LF is one
    // end of two characters, so Line goes up once for it.
    std::size_t LineEndLength(std::size_t offset) const {
        const char c = CharAt(offset);
        if (c == '\r') return CharAt(offset + 1) == '\n' ? 2 : 1;
        return c == '\n' ? 1 : 0;
    }
    // Past a line end that starts offset characters on.
    void PassLineEnd(std::size_t offset) {
        At += offset + LineEndLength(offset);
        ++Line;
        LineStart = At;
    }
    // Called before At moves on, so that the word's column is that of its first character, an
    // opening quote included. Within a word it does nothing, which lets a"b"c become one word.
    void StartWord() {
        if (InWord) return;
        InWord = true;
        Pending = {"", Line, Column()};
    }
    void EndWord() {
        if (InWord) Current.push_back(std::move(Pending));
        InWord = false;
    }
    // Empty commands are dropped, so blank lines and a doubled ; leave nothing, and every command
    // kept has a word at index 0, which the callers of IsBeep rely on.
    void EndCommand() {
        EndWord();
        if (!Current.empty()) Commands.push_back(std::move(Current));
        Current.clear();
    }
    static bool Fail(TuneError& error, int line, int column, std::string message) {
        error = {line, column, std::move(message)};
        return false;
    }
    // What the shell would do besides running beep.
    bool Refuse(TuneError& error, std::string_view what) const {
        return Fail(error, Line, Column(), std::string(what) + std::string(NothingRuns));
    }
    bool RefuseExpansion(TuneError& error) const {
        return Refuse(error, CharAt(1) == '(' ? "$(...) runs a command" : "a shell variable");
    }
    // Whether a $ before next expands something; otherwise it stands for itself.
    static bool Expands(char next) {
        return next == '(' || next == '{' || next == '_' || std::isalnum(static_cast<unsigned char>(next)) ||
               std::string_view("?!#*@-$").find(next) != std::string_view::npos;
    }

    // Backslash and $ are ordinary characters here. An unclosed quote is reported at its opening,
    // saved before At moves.
    bool ReadSingleQuoted(TuneError& error) {
        const int line = Line, column = Column();
        ++At;
        while (At < Input.size() && Input[At] != '\'') {
            if (LineEndLength(0) != 0) {
                Pending.Text += '\n';
                PassLineEnd(0);
            } else {
                Pending.Text += Input[At++];
            }
        }
        if (At >= Input.size()) return Fail(error, line, column, "this ' is never closed");
        ++At;
        return true;
    }

    bool ReadDoubleQuoted(TuneError& error) {
        const int line = Line, column = Column();
        ++At;
        for (;;) {
            if (At >= Input.size()) return Fail(error, line, column, "this \" is never closed");
            const char c = Input[At];
            if (c == '"') break;
            if (c == '\\' && LineEndLength(1) != 0) {
                PassLineEnd(1);
            } else if (c == '\\' && std::string_view("$`\"\\").find(CharAt(1)) != std::string_view::npos) {
                Pending.Text += CharAt(1);
                At += 2;
            } else if (c == '$' && Expands(CharAt(1))) {
                return RefuseExpansion(error);
            } else if (c == '`') {
                return Refuse(error, "backquotes run a command");
            } else if (LineEndLength(0) != 0) {
                Pending.Text += '\n';
                PassLineEnd(0);
            } else {
                // A backslash before any other character is kept: for \n the backslash is added
                // here and the n on the next pass.
                Pending.Text += c;
                ++At;
            }
        }
        ++At;
        return true;
    }

    // Cases of the switch that use up their input continue; those that break reach the end of the
    // loop, where the character joins the word, as a $ that expands nothing does.
    bool ReadAll(TuneError& error) {
        while (At < Input.size()) {
            const char c = Input[At];
            if (LineEndLength(0) != 0) {
                EndCommand();
                PassLineEnd(0);
                StartOfLine = true;
                continue;
            }
            if (c == ' ' || c == '\t') {
                EndWord();
                ++At;
                continue;
            }
            // A prompt copied with the command.
            const bool prompt = StartOfLine && c == '$' && (CharAt(1) == ' ' || CharAt(1) == '\t');
            // Cleared at the first character that is no blank, so only a $ that opens a line can
            // be a prompt. After a backslash at a line end it stays false, and the line that goes
            // on has no prompt.
            StartOfLine = false;
            if (prompt) {
                ++At;
                continue;
            }
            // Inside a word # is an ordinary character, as in a#b. The line end is left for the
            // next pass, which ends the command.
            if (c == '#' && !InWord) {
                while (At < Input.size() && LineEndLength(0) == 0) ++At;
                continue;
            }
            switch (c) {
            case '\\':
                // Neither the word nor the command ends here: be, a backslash, a line end and ep
                // read as beep.
                if (LineEndLength(1) != 0) {
                    PassLineEnd(1);
                    continue;
                }
                StartWord();
                if (At + 1 < Input.size()) ++At;  // the character after it as itself; at the end, the backslash
                Pending.Text += Input[At++];
                continue;
            case '\'':
                StartWord();
                if (!ReadSingleQuoted(error)) return false;
                continue;
            case '"':
                StartWord();
                if (!ReadDoubleQuoted(error)) return false;
                continue;
            case '$':
                if (Expands(CharAt(1))) return RefuseExpansion(error);
                break;
            case '`': return Refuse(error, "backquotes run a command");
            case '&':
                if (CharAt(1) == '&') {
                    EndCommand();
                    At += 2;
                    continue;
                }
                if (CharAt(1) == '>') return Refuse(error, "a redirection");
                return Refuse(error, "& runs a command in the background");
            case '|': return Refuse(error, CharAt(1) == '|' ? "|| runs another command" : "a pipe");
            case ';':
                EndCommand();
                ++At;
                continue;
            case '>':
            case '<': return Refuse(error, "a redirection");
            case '(':
            case ')': return Refuse(error, "a subshell");
            default: break;
            }
            StartWord();
            Pending.Text += c;
            ++At;
        }
        return true;
    }
};

// The path up to the last slash is ignored, so /usr/bin/beep counts.
bool IsBeep(const Word& word) {
    const std::string& text = word.Text;
    const auto slash = text.rfind('/');
    return (slash == std::string::npos ? text : text.substr(slash + 1)) == "beep";
}

// One note while its options are read. The defaults stand for options not given, so a bare beep is
// 440 Hz for 200 ms.
struct BeepNote {
    double Hz = 440;
    std::string HzText = "440";
    long Length = 200, Repeats = 1, Delay = 100;  // ms
    bool DelayAfterLast = false;
    int Line = 0, Column = 0;
};

// The whole text must be the number: 20x stops early, an empty text or an overflow sets problem,
// and all are refused. value may have been written even when the result is false.
bool ReadWholeNumber(const std::string& text, long low, long high, long& value) {
    const char* end = text.data() + text.size();
    const auto [stop, problem] = std::from_chars(text.data(), end, value);
    return problem == std::errc() && stop == end && value >= low && value <= high;
}

// The fixed format refuses an exponent: 1e3 stops at the e. The range test also turns away inf and
// nan, which from_chars accepts.
bool ReadFrequency(const std::string& text, double& hz) {
    const char* end = text.data() + text.size();
    const auto [stop, problem] = std::from_chars(text.data(), end, hz, std::chars_format::fixed);
    return problem == std::errc() && stop == end && hz > 0 && hz <= HighestHz;
}

// Adds the note's repetitions and the delays between them as events, or nothing when the total is
// too long. With -l 200 -r 3 -D 50 there are 3 delays, so 600 + 150 = 750 ms; with -d there are 2,
// and the total is 700 ms.
bool AddNote(const BeepNote& note, Tune& tune, TuneError& error) {
    const long delays = note.Repeats - 1 + (note.DelayAfterLast ? 1 : 0);
    if (note.Repeats * note.Length + delays * note.Delay > LongestMs) {
        error = {note.Line, note.Column,
                 "the note with its repetitions and delays lasts longer than " + std::to_string(LongestMs / 1000) + " s"};
        return false;
    }
    for (long i = 0; i < note.Repeats; ++i) {
        // Events last hundredths of a second, so 200 ms becomes 20. A length of 0 adds no sound,
        // yet the delay below still counts, which makes -l 0 -D 500 a plain rest.
        if (note.Length > 0)
            tune.Events.push_back({note.Hz, static_cast<double>(note.Length) / 10, "-f " + note.HzText, note.Line,
                                   note.Column});
        if ((i + 1 < note.Repeats || note.DelayAfterLast) && note.Delay > 0)
            tune.Events.push_back({0, static_cast<double>(note.Delay) / 10, "", note.Line, note.Column});
    }
    return true;
}

// The value of an option given as -f440 or -f 440.
bool OptionValue(const Command& command, std::size_t& i, std::string& value, TuneError& error) {
    const Word& option = command[i];
    if (option.Text.size() > 2) {
        value = option.Text.substr(2);
        return true;
    }
    if (i + 1 >= command.size()) {
        error = {option.Line, option.Column, option.Text + " needs a value"};
        return false;
    }
    // Moving i makes the caller's loop pass over the value. Whatever the next word is, it is
    // taken, even one that begins with a dash.
    value = command[++i].Text;
    return true;
}

bool ReadBeepCommand(const Command& command, Tune& tune, TuneError& error) {
    BeepNote note;
    note.Line = command[0].Line;
    note.Column = command[0].Column;
    for (std::size_t i = 1; i < command.size(); ++i) {
        const Word& word = command[i];
        const std::string& text = word.Text;
        auto fail = [&](const std::string& message) {
            error = {word.Line, word.Column, message};
            return false;
        };
        if (text == "-n" || text == "--new") {
            if (!AddNote(note, tune, error)) return false;
            // Nothing carries over from the note before: after -n the frequency, length, repeats
            // and delay are the defaults again.
            note = BeepNote{};
            note.Line = word.Line;
            note.Column = word.Column;
            continue;
        }
        if (text == "--device") {
            if (++i >= command.size()) return fail("--device needs a device");
            continue;
        }
        if (text.starts_with("--device=")) continue;
        if (text == "-s" || text == "-c")
            return fail(text + " makes beep read its standard input and beep at each " +
                        (text == "-s" ? "line" : "character") + " of it; a command line holds no such input");
        if (text.size() < 2 || text[0] != '-' || std::string_view("flrdDe").find(text[1]) == std::string_view::npos) {
            if (text.starts_with("-")) return fail("unknown option " + text + " (beep's are -f, -l, -r, -d, -D, -n and -e)");
            return fail("\"" + text + "\" is no option of beep");
        }
        const char option = text[1];
        std::string value;
        if (!OptionValue(command, i, value, error)) return false;
        if (option == 'e') continue;  // the device: mld plays through its own
        if (option == 'f') {
            if (!ReadFrequency(value, note.Hz))
                return fail("-f takes a frequency above 0 and up to 20000 Hz, not \"" + value + "\"");
            note.HzText = value;
            note.Line = word.Line;
            note.Column = word.Column;
        } else if (option == 'r') {
            if (!ReadWholeNumber(value, 1, MostRepeats, note.Repeats))
                return fail("-r takes 1 to " + std::to_string(MostRepeats) + " repetitions, not \"" + value + "\"");
        } else {
            // -d and -D share one delay; the later of them decides whether it also follows the
            // last repetition, and -l leaves that as it is.
            long& field = option == 'l' ? note.Length : note.Delay;
            if (!ReadWholeNumber(value, 0, LongestMs, field))
                return fail(std::string("-") + option + " takes whole milliseconds up to " + std::to_string(LongestMs) +
                            ", not \"" + value + "\"");
            if (option != 'l') note.DelayAfterLast = option == 'D';
        }
    }
    return AddNote(note, tune, error);
}

bool ReadCommands(const std::vector<Command>& commands, Tune& tune, TuneError& error) {
    for (const Command& command : commands) {
        if (!IsBeep(command[0])) {
            error = {command[0].Line, command[0].Column, "another command, \"" + command[0].Text + "\""};
            error.Message += NothingRuns;
            return false;
        }
        if (!ReadBeepCommand(command, tune, error)) return false;
    }
    return true;
}

}  // namespace

bool RecognisesBeep(std::string_view input) {
    std::vector<Command> commands;
    bool lastIsPartial = false;
    TuneError error;
    // The result and the error are ignored: beep -f 440 | cat is still recognised, and reading it
    // then reports the pipe.
    ShellWords(input).Read(commands, lastIsPartial, error);
    return !commands.empty() && IsBeep(commands[0][0]);
}

std::vector<TuneRead> ReadBeepTunes(std::string_view input, const TuneChoice&) {
    TuneRead read;
    std::vector<Command> commands;
    bool lastIsPartial = false;
    TuneError shellError, error;
    const bool split = ShellWords(input).Read(commands, lastIsPartial, shellError);
    // The commands before the shell's error are read first: their errors stand before it.
    if (lastIsPartial) commands.pop_back();
    if (!ReadCommands(commands, read.Found, error)) {
        read.Error = error;
    } else if (!split) {
        read.Error = shellError;
    } else if (commands.empty()) {
        read.Error = TuneError{0, 0, "no beep command found"};
    } else {
        bool sounds = false;
        // Rests have an Hz of 0; beep -l 0 passes every check and gives no sounding event.
        for (const TuneEvent& event : read.Found.Events) sounds = sounds || event.Hz != 0;
        if (!sounds) read.Error = TuneError{commands[0][0].Line, commands[0][0].Column, "the command lines sound no note"};
    }
    return {std::move(read)};
}
