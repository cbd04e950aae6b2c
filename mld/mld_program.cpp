/*
 * Turns mld's argument list into one command's run and its exit code. RunMld answers an empty
 * line, --version, --complete and requests for help itself; otherwise it finds the command's row,
 * lets ReadCommandLine fill a CommandCall by that row, and calls the row's function. The reading
 * and the command report a wrong line the same way, through the call's Misuse, which RunMld turns
 * into the problem and the usage on err. The usage and the help are put together as strings from
 * the same rows.
 */
#include "mld/mld_program.h"

#include <algorithm>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "mld/formats/tune_formats.h"
#include "mld/mld_commands.h"
#include "platform/sound/sound_output.h"

namespace {

// A left of 23 characters still shares its line with the text, one space between them; at 24 it
// would touch the text, so HelpLine gives it a line of its own.
constexpr std::size_t DescriptionColumn = 24;

// A line of the help: left, then text from the description column (further lines of text below it;
// all of it below a left that reaches the column).
std::string HelpLine(std::string left, std::string_view text) {
    std::string line;
    if (left.size() >= DescriptionColumn) {
        line = left + "\n";
        left.clear();
    }
    left.resize(DescriptionColumn, ' ');
    // Makes one pass more than the text has newlines, so an empty text still gives a line with
    // left on it. On the last pass end is npos, and the oversized length makes substr take all
    // that remains.
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        line += left + std::string(text.substr(start, end - start)) + "\n";
        if (end == std::string_view::npos) return line;
        left.assign(DescriptionColumn, ' ');
        start = end + 1;
    }
}

std::string Entries(const std::vector<HelpEntry>& entries) {
    std::string text;
    for (const HelpEntry& entry : entries) text += HelpLine("        " + entry.Name, entry.Description);
    return text;
}

// "--NAME VALUE", or "--NAME" for a flag.
std::string Given(const CommandOption& option, const std::string& value) {
    return "--" + option.Name + (option.Value.empty() ? "" : " " + value);
}

// An option X that takes N adds " [--X N]", or " --X N" when it is required; the arguments come
// last.
std::string UsageOf(const MldCommand& command) {
    std::string usage = "mld " + command.Name;
    for (const CommandOption& option : command.Options) {
        const std::string given = Given(option, option.ValueInUsage.empty() ? option.Value : option.ValueInUsage);
        usage += option.Required ? " " + given : " [" + given + "]";
    }
    return command.Arguments.empty() ? usage : usage + " " + command.Arguments;
}

std::string Usage() {
    std::string usage;
    // The seven spaces are as wide as "Usage: ", so the commands stand below each other.
    for (const MldCommand& command : MldCommands())
        usage += (usage.empty() ? "Usage: " : "       ") + UsageOf(command) + "\n";
    return usage + "       mld --help | --version\n" + "FORMAT is " + TuneFormatNames("|", "|") + ".\n";
}

std::string HelpOf(const MldCommand& command) {
    std::string help = HelpLine("  " + command.Name + (command.Arguments.empty() ? "" : " " + command.Arguments),
                                command.Description) +
                       Entries(command.Entries);
    // The help shows the plain Value; ValueInUsage is for the usage line alone.
    for (const CommandOption& option : command.Options)
        help += HelpLine("      " + Given(option, option.Value), option.Description);
    return help;
}

// Gives the sound outputs the shape of a command's entries, so that Entries lays both out alike.
std::vector<HelpEntry> SoundOutputEntries() {
    std::vector<HelpEntry> entries{{"(unset)", std::string(UnsetSoundOutput)}};
    for (const SoundOutputForm& form : SoundOutputForms())
        entries.push_back({std::string(form.Form), std::string(form.Description)});
    return entries;
}

std::string Help() {
    std::string help = "mld: chat songs on the command line.\n\n";
    for (const MldCommand& command : MldCommands()) help += HelpOf(command);
    return help + "\n" +
           "MELODIUM_SOUND, where play and sound --test send the sound:\n" + Entries(SoundOutputEntries()) + "\n" +
           "Exit codes: 0 done, 1 a failure (check: a line reported; play: a file not read or\n"
           "recognised, the others played, a recording that failed, a sound output that could\n"
           "not be opened), 2 a wrong command line, 3 play: --for ran out before an answer.\n"
           "play ends by a signal that ends it, the speaker silenced and the recording complete.\n";
}

// Writes to err, whereas a request for help sends the same usage to out and ends with ExitDone.
int UsageError(std::ostream& err, const std::string& problem) {
    Complain(err, problem);
    err << Usage();
    return ExitUsage;
}

// Options after the subcommand, as "--name value" or "--name=value", and flags, as "--name", each
// one the command takes; "--" ends them. Sets the call's Misuse when the line is wrong.
void ReadCommandLine(const std::vector<std::string>& arguments, const MldCommand& command, CommandCall& call) {
    bool optionsEnded = false;
    // Starts at 1 because arguments[0] is the subcommand.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Only two dashes begin an option, so "-" and "-x" are operands. After "--" even "--x" is
        // one.
        if (optionsEnded || argument == "-" || !argument.starts_with("--")) {
            call.Operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const auto equals = argument.find('=');
        // For "--rate=8000" equals is 6, so four characters from position 2 give "rate"; without a
        // "=" the name runs to the end.
        const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const auto option = std::find_if(command.Options.begin(), command.Options.end(),
                                         [&name](const CommandOption& known) { return known.Name == name; });
        if (option == command.Options.end()) {
            call.Misused("unknown option " + argument.substr(0, equals));
            return;
        }
        const bool isFlag = option->Value.empty();
        if (isFlag && equals != std::string::npos) {
            call.Misused("--" + name + " takes no value");
            return;
        }
        if (isFlag) {
            // The bare lookup creates the entry with an empty value, which is what Has looks for.
            call.Options[name];
        } else if (equals != std::string::npos) {
            // An option given twice keeps its last value. "--name=" counts as given, with an empty
            // value.
            call.Options[name] = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is the value whatever it looks like, even when it begins with
            // "--"; the increment keeps it from being read again as an option or operand.
            call.Options[name] = arguments[++i];
        } else {
            call.Misused("--" + name + " needs a value");
            return;
        }
    }
}

bool AsksForHelp(const std::string& argument) { return argument == "--help" || argument == "-h"; }

}  // namespace

int RunMld(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err,
           bool outIsTerminal) {
    if (arguments.empty()) return UsageError(err, "a subcommand is needed");
    if (arguments[0] == "--version") {
        out << "mld " << MldVersion << "\n";
        return ExitDone;
    }
    // Hidden: for the shell's completion script.
    if (arguments[0] == "--complete") {
        out << CompletionListing(std::span(arguments).subspan(1));
        return ExitDone;
    }
    // "help" counts only in first place, but --help and -h count anywhere, even after "--" or
    // where an option's value would stand, so no command runs on such a line.
    if (arguments[0] == "help" || std::any_of(arguments.begin(), arguments.end(), AsksForHelp)) {
        out << Usage() << "\n" << Help();
        return ExitDone;
    }
    const MldCommand* command = FindMldCommand(arguments[0]);
    if (command == nullptr) return UsageError(err, "unknown subcommand " + arguments[0]);
    CommandCall call{.In = in, .Out = out, .Err = err, .OutIsTerminal = outIsTerminal};
    ReadCommandLine(arguments, *command, call);
    // Run is called only when the reading found nothing wrong. The command may set Misuse while it
    // runs, so it is tested again below, and the command's own code then gives way to ExitUsage.
    const int code = call.Misuse.empty() ? command->Run(call) : ExitUsage;
    // Found wrong by the reading or by the command: the problem, then the usage.
    return call.Misuse.empty() ? code : UsageError(err, call.Misuse);
}
