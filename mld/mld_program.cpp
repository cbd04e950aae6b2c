#include "mld_program.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <set>

#include "mld_input.h"
#include "printable_text.h"
#include "song_check.h"
#include "song_export.h"
#include "song_render.h"
#include "tune_formats.h"
#include "tune_import.h"

namespace {

std::string Usage() {
    return "Usage: mld render [--rate N] [--force] SONG OUT.WAV\n"
           "       mld import [--from FORMAT] [--track N] [--channel N] [--split DIR] FILE|-\n"
           "       mld export --to FORMAT [--force] SONG [OUT]\n"
           "       mld check SONG\n"
           "       mld --help | --version\n"
           "FORMAT is " + TuneFormatNames("|", "|") + ".\n";
}

// The formats' names and descriptions go in the columns of the other lines.
std::string Help() {
    std::string formats;
    for (const TuneFormat& format : TuneFormats()) {
        std::string name = "        " + std::string(format.Name);
        name.resize(std::max<std::size_t>(name.size() + 1, 24), ' ');
        formats += name + std::string(format.Description) + "\n";
    }
    return "mld: chat songs on the command line.\n"
           "\n"
           "  render SONG OUT.WAV   the song as the player plays it, as a 16-bit mono WAV file\n"
           "      --rate N          samples a second, 8000 to 192000 (48000)\n"
           "      --force           replace an OUT that is not a WAV file\n"
           "  import FILE|-         a chat song on standard output from a tune file:\n" +
           formats +
           "      --from FORMAT     the input's format, when it is not to be recognised\n"
           "      --track N         MIDI: the file's track N, from 1\n"
           "      --channel N       MIDI: channel N, 1 to 16 (otherwise the busiest but 10)\n"
           "      --split DIR       each tune a song file of its own in DIR, named after it\n"
           "  export SONG [OUT]     the song as the player plays it, in another format, on\n"
           "                        standard output or in OUT (midi: OUT only)\n"
           "      --to FORMAT       one of " + TuneFormatNames(", ", " or ") + "\n"
           "      --force           replace an OUT that is not of that format\n"
           "  check SONG            lines that do nothing though they look meant to, lines that\n"
           "                        do more than their verb says, and the playing time\n"
           "\n"
           "Exit codes: 0 done, 1 a failure (check: a line reported), 2 a wrong command line.\n";
}

struct CommandLine {
    std::vector<std::string> Operands;
    std::map<std::string, std::string> Values;  // options with a value
    std::set<std::string> Flags;                // options without one
    std::string Problem;                        // empty when the line was understood

    std::optional<std::string> Value(const std::string& name) const {
        const auto found = Values.find(name);
        return found == Values.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
};

// Options after the subcommand, as "--name value" or "--name=value", and flags ("--name");
// "--" ends them.
CommandLine ReadCommandLine(const std::vector<std::string>& arguments, const std::vector<std::string>& allowed,
                            const std::vector<std::string>& flags = {}) {
    CommandLine line;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument == "-" || !argument.starts_with("--")) {
            line.Operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const auto equals = argument.find('=');
        const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        if (std::find(flags.begin(), flags.end(), name) != flags.end() && equals == std::string::npos) {
            line.Flags.insert(name);
            continue;
        }
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
            line.Problem = "unknown option " + argument.substr(0, equals);
            return line;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            line.Problem = "--" + name + " needs a value";
            return line;
        }
        line.Values[name] = value;
    }
    return line;
}

// Every message names what it is about, often a file name from the command line: no byte of it may
// act on the terminal.
void Complain(std::ostream& err, const std::string& problem) { err << "mld: " << PrintableText(problem) << "\n"; }

int UsageError(std::ostream& err, const std::string& problem) {
    Complain(err, problem);
    err << Usage();
    return ExitUsage;
}

// The result's messages on err; true when it failed.
template <typename Made>
bool Failed(const MldResult<Made>& result, std::ostream& err) {
    for (const std::string& message : result.Messages) Complain(err, message);
    return result.Failed;
}

bool ReadNumberWithin(const std::string& text, int low, int high, int& number) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    number = std::stoi(text);
    return number >= low && number <= high;
}

int Render(const CommandLine& line, std::ostream& err) {
    if (line.Operands.size() != 2) return UsageError(err, "render takes a song and a WAV file");
    if (line.Operands[1] == "-") return UsageError(err, "render writes a WAV file, not standard output");
    int rate = DefaultRenderRate;
    if (line.Value("rate") && !ReadNumberWithin(*line.Value("rate"), LowestRenderRate, HighestRenderRate, rate))
        return UsageError(err, "--rate must be a number from " + std::to_string(LowestRenderRate) + " to " +
                                   std::to_string(HighestRenderRate));
    return Failed(RenderSongToWav(line.Operands[0], line.Operands[1], rate, line.Flags.contains("force")), err)
               ? ExitFailed
               : ExitDone;
}

int Import(const CommandLine& line, std::istream& in, std::ostream& out, std::ostream& err) {
    if (line.Operands.size() != 1) return UsageError(err, "import takes one file, or - for standard input");
    const TuneFormat* format = nullptr;
    if (line.Value("from")) {
        format = FindTuneFormat(*line.Value("from"));
        if (format == nullptr) return UsageError(err, "--from must be " + TuneFormatNames(", ", " or "));
    }
    TuneChoice choice;
    int number = 0;
    if (line.Value("track")) {
        if (!ReadNumberWithin(*line.Value("track"), 1, 65535, number)) return UsageError(err, "--track must be a track number from 1");
        choice.Track = number;
    }
    if (line.Value("channel")) {
        if (!ReadNumberWithin(*line.Value("channel"), 1, 16, number)) return UsageError(err, "--channel must be 1 to 16");
        choice.Channel = number;
    }
    const std::string& name = line.Operands[0];
    const MldResult<std::string> input = ReadTuneFile(name, in);
    if (Failed(input, err)) return ExitFailed;
    if (format == nullptr) format = &RecogniseTuneFormat(input.Output);
    if ((choice.Track || choice.Channel) && format->Name != "midi")
        return UsageError(err, "--track and --channel choose within a MIDI file");
    if (line.Value("split")) {
        MldResult<std::vector<ImportedSong>> songs = ImportSongs(input.Output, *format, choice, name);
        MldResult<std::vector<std::string>> written = WriteSongsApart(songs.Output, *line.Value("split"));
        songs.Adopt(written);
        for (const std::string& path : written.Output) out << PrintableText(path) << "\n";
        out << std::flush;
        return Failed(songs, err) ? ExitFailed : ExitDone;
    }
    const MldResult<std::string> imported = ImportTunes(input.Output, *format, choice, name);
    const bool failed = Failed(imported, err);
    out << imported.Output << std::flush;
    if (!out) {
        Complain(err, "the song could not be written in full");
        return ExitFailed;
    }
    return failed ? ExitFailed : ExitDone;
}

int Export(const CommandLine& line, bool outIsTerminal, std::ostream& out, std::ostream& err) {
    if (line.Operands.empty() || line.Operands.size() > 2) return UsageError(err, "export takes a song and an OUT file");
    const TuneFormat* format = line.Value("to") ? FindTuneFormat(*line.Value("to")) : nullptr;
    if (format == nullptr) return UsageError(err, "--to must be " + TuneFormatNames(", ", " or "));
    const bool toStandardOutput = line.Operands.size() == 1 || line.Operands[1] == "-";
    if (format->Binary && toStandardOutput && outIsTerminal)
        return UsageError(err, "a " + std::string(format->Name) + " file is not for a terminal; name an OUT file");
    const MldResult<std::string> exported = ExportSong(line.Operands[0], *format);
    if (Failed(exported, err)) return ExitFailed;
    if (!toStandardOutput)
        return Failed(WriteExport(line.Operands[1], exported.Output, *format, line.Flags.contains("force"),
                                  line.Operands[0]),
                      err)
                   ? ExitFailed
                   : ExitDone;
    out << exported.Output << std::flush;
    if (!out) {
        Complain(err, "the export could not be written in full");
        return ExitFailed;
    }
    return ExitDone;
}

int Check(const CommandLine& line, std::ostream& out, std::ostream& err) {
    if (line.Operands.size() != 1) return UsageError(err, "check takes one song");
    const MldResult<SongCheck> checked = CheckSong(line.Operands[0]);
    if (Failed(checked, err)) return ExitFailed;
    const SongCheck& check = checked.Output;
    for (const LineFinding& finding : check.Findings)
        out << "line " << finding.LineNumber << ": \"" << PrintableLine(finding.Text) << "\": " << finding.Reason
            << "\n";
    out << "playing time " << PlayingTimeText(check.PlayingHundredths) << "\n" << std::flush;
    if (!out) {
        Complain(err, "the report could not be written in full");
        return ExitFailed;
    }
    return check.Findings.empty() ? ExitDone : ExitFailed;
}

}  // namespace

int RunMld(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err,
           bool outIsTerminal) {
    if (arguments.empty()) return UsageError(err, "a subcommand is needed");
    const std::string& command = arguments[0];
    if (command == "--help" || command == "-h" || command == "help") {
        out << Usage() << "\n" << Help();
        return ExitDone;
    }
    if (command == "--version") {
        out << "mld " << MldVersion << "\n";
        return ExitDone;
    }
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (arguments[i] == "--help" || arguments[i] == "-h") {
            out << Usage() << "\n" << Help();
            return ExitDone;
        }
    if (command == "render") {
        const CommandLine line = ReadCommandLine(arguments, {"rate"}, {"force"});
        return line.Problem.empty() ? Render(line, err) : UsageError(err, line.Problem);
    }
    if (command == "import") {
        const CommandLine line = ReadCommandLine(arguments, {"from", "track", "channel", "split"});
        return line.Problem.empty() ? Import(line, in, out, err) : UsageError(err, line.Problem);
    }
    if (command == "export") {
        const CommandLine line = ReadCommandLine(arguments, {"to"}, {"force"});
        return line.Problem.empty() ? Export(line, outIsTerminal, out, err) : UsageError(err, line.Problem);
    }
    if (command == "check") {
        const CommandLine line = ReadCommandLine(arguments, {});
        return line.Problem.empty() ? Check(line, out, err) : UsageError(err, line.Problem);
    }
    return UsageError(err, "unknown subcommand " + command);
}
