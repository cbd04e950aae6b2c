#include "mld/mld_program.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>

#include "mld/mld_input.h"
#include "platform/host/printable_text.h"
#include "mld/commands/song_check.h"
#include "mld/commands/song_export.h"
#include "mld/commands/song_play.h"
#include "mld/commands/song_render.h"
#include "mld/commands/sound_report.h"
#include "mld/formats/tune_formats.h"
#include "mld/commands/tune_import.h"

namespace {

std::string Usage() {
    return "Usage: mld render [--rate N] [--force] SONG OUT.WAV\n"
           "       mld import [--from FORMAT] [--track N] [--channel N] [--split DIR] FILE|-\n"
           "       mld export --to FORMAT [--force] SONG [OUT]\n"
           "       mld check SONG\n"
           "       mld play [--loop N] [--quiet] [--from " + PlayFormatNames("|", "|") + "] FILE|- ...\n"
           "       mld sound [--test]\n"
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
           "  play FILE|- ...       songs and tune files, one after another, in real time through\n"
           "                        the sound output MELODIUM_SOUND names; comments on standard\n"
           "                        output as the song reaches them\n"
           "      --loop N          the list N times; 0 until stopped (1)\n"
           "      --quiet           no comments\n"
           "      --from FORMAT     song, or a tune format: the files' format, not recognised\n"
           "  sound                 the speaker outputs this machine has, and the one that\n"
           "                        MELODIUM_SOUND (or the default) picks\n"
           "      --test            a 440 Hz tone of half a second through it\n"
           "\n"
           "Exit codes: 0 done, 1 a failure (check: a line reported; play: a file not read or\n"
           "recognised, the others played), 2 a wrong command line. play ends by a signal that\n"
           "ends it, the speaker silenced and the recording complete.\n";
}

struct CommandLine {
    std::vector<std::string> Operands;
    std::map<std::string, std::string> Options;  // by name; a flag's value is empty
    std::string Problem;  // empty when the line was understood

    std::optional<std::string> Option(const std::string& name) const {
        const auto found = Options.find(name);
        return found == Options.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
};

// Options after the subcommand, as "--name value" or "--name=value", and flags, as "--name";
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
        const bool isFlag = std::find(flags.begin(), flags.end(), name) != flags.end();
        if (isFlag && equals != std::string::npos) {
            line.Problem = "--" + name + " takes no value";
            return line;
        }
        if (isFlag) {
            line.Options[name];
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
        line.Options[name] = value;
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

// A number of at most six digits from low to high.
bool ReadCount(const std::string& text, int low, int high, int& count) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    count = std::stoi(text);
    return count >= low && count <= high;
}

int Render(const CommandLine& line, std::ostream& err) {
    if (line.Operands.size() != 2) return UsageError(err, "render takes a song and a WAV file");
    if (line.Operands[1] == "-") return UsageError(err, "render writes a WAV file, not standard output");
    int rate = DefaultRenderRate;
    const std::optional<std::string> rateText = line.Option("rate");
    if (rateText && !ReadCount(*rateText, LowestRenderRate, HighestRenderRate, rate))
        return UsageError(err, "--rate must be a number from " + std::to_string(LowestRenderRate) + " to " +
                                   std::to_string(HighestRenderRate));
    return Failed(RenderSongToWav(line.Operands[0], line.Operands[1], rate, line.Option("force").has_value()), err)
               ? ExitFailed
               : ExitDone;
}

int Import(const CommandLine& line, std::istream& in, std::ostream& out, std::ostream& err) {
    if (line.Operands.size() != 1) return UsageError(err, "import takes one file, or - for standard input");
    const TuneFormat* format = nullptr;
    if (const std::optional<std::string> from = line.Option("from")) {
        format = FindTuneFormat(*from);
        if (format == nullptr) return UsageError(err, "--from must be " + TuneFormatNames(", ", " or "));
    }
    TuneChoice choice;
    int number = 0;
    if (line.Option("track")) {
        if (!ReadCount(*line.Option("track"), 1, 65535, number))
            return UsageError(err, "--track must be a track number from 1");
        choice.Track = number;
    }
    if (line.Option("channel")) {
        if (!ReadCount(*line.Option("channel"), 1, 16, number)) return UsageError(err, "--channel must be 1 to 16");
        choice.Channel = number;
    }
    const std::string& name = line.Operands[0];
    const MldResult<std::string> input = ReadTuneFile(name, in);
    if (Failed(input, err)) return ExitFailed;
    if (format == nullptr) format = &RecogniseTuneFormat(input.Output);
    if ((choice.Track || choice.Channel) && format->Name != "midi")
        return UsageError(err, "--track and --channel choose within a MIDI file");
    if (line.Option("split")) {
        MldResult<std::vector<ImportedSong>> songs = ImportSongs(input.Output, *format, choice, name);
        MldResult<std::vector<std::string>> written = WriteSongsApart(songs.Output, *line.Option("split"));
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
    if (line.Operands.empty() || line.Operands.size() > 2)
        return UsageError(err, "export takes a song and an OUT file");
    const TuneFormat* format = line.Option("to") ? FindTuneFormat(*line.Option("to")) : nullptr;
    if (format == nullptr) return UsageError(err, "--to must be " + TuneFormatNames(", ", " or "));
    const bool toStandardOutput = line.Operands.size() == 1 || line.Operands[1] == "-";
    if (format->Binary && toStandardOutput && outIsTerminal)
        return UsageError(err, "a " + std::string(format->Name) + " file is not for a terminal; name an OUT file");
    const MldResult<std::string> exported = ExportSong(line.Operands[0], *format);
    if (Failed(exported, err)) return ExitFailed;
    if (!toStandardOutput)
        return Failed(WriteExport(line.Operands[1], exported.Output, *format, line.Option("force").has_value(),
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

int Play(const CommandLine& line, std::istream& in, std::ostream& out, std::ostream& err) {
    if (line.Operands.empty()) return UsageError(err, "play takes one file or more, or - for standard input");
    int rounds = 1;
    const std::optional<std::string> loop = line.Option("loop");
    if (loop && !ReadCount(*loop, 0, 999999, rounds))
        return UsageError(err, "--loop must be a number of times to play, 0 for until stopped");
    std::optional<PlayFormat> format;
    if (const std::optional<std::string> from = line.Option("from")) {
        format = FindPlayFormat(*from);
        if (!format) return UsageError(err, "--from must be " + PlayFormatNames(", ", " or "));
    }
    MldResult<std::vector<PlayableSong>> list = ReadPlayList(line.Operands, format, in);
    const bool failed = Failed(list, err);
    err << std::flush;
    bool commentsLost = false;
    CommentSink comment;
    // Flushed one by one: a pipe or a log sees each as the song reaches it.
    if (!line.Option("quiet"))
        comment = [&](std::string_view text) {
            out << PrintableText(text) << "\n" << std::flush;
            commentsLost = commentsLost || !out;
        };
    // Messages that end the process with a signal must be out before it dies.
    const MessageSink complain = [&](const std::string& message) {
        Complain(err, message);
        err << std::flush;
        out << std::flush;
    };
    // Nothing to play opens no sound output: no recording is left behind.
    if (!list.Output.empty()) PlaySongs(list.Output, rounds, comment, complain);
    if (commentsLost) Complain(err, "the comments could not be written in full");
    return failed || commentsLost ? ExitFailed : ExitDone;
}

int Sound(const CommandLine& line, std::ostream& out, std::ostream& err) {
    if (!line.Operands.empty()) return UsageError(err, "sound takes no file");
    const char* setting = std::getenv("MELODIUM_SOUND");
    const MldResult<std::string> report = ReportSoundOutputs(setting);
    out << report.Output << std::flush;
    if (Failed(report, err)) return ExitFailed;
    if (!line.Option("test")) return ExitDone;
    const MldResult<std::string> played = PlayTestTone(setting);
    out << played.Output << std::flush;
    return Failed(played, err) ? ExitFailed : ExitDone;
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
    if (command == "play") {
        const CommandLine line = ReadCommandLine(arguments, {"loop", "from"}, {"quiet"});
        return line.Problem.empty() ? Play(line, in, out, err) : UsageError(err, line.Problem);
    }
    if (command == "sound") {
        const CommandLine line = ReadCommandLine(arguments, {}, {"test"});
        return line.Problem.empty() ? Sound(line, out, err) : UsageError(err, line.Problem);
    }
    if (command == "check") {
        const CommandLine line = ReadCommandLine(arguments, {});
        return line.Problem.empty() ? Check(line, out, err) : UsageError(err, line.Problem);
    }
    return UsageError(err, "unknown subcommand " + command);
}
