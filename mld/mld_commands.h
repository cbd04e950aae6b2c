// mld's commands as one table: the dispatch, the usage, --help and the check of each command's
// options all read it. A command is its work's module (commands/) and one row here.
#pragma once

#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct CommandOption {
    std::string Name = {};    // given as --NAME VALUE or --NAME=VALUE, a flag as --NAME
    std::string Value = {};   // what it takes, as the help names it ("N"); empty for a flag
    std::string Description = {};   // for --help; a '\n' begins another line
    std::string ValueInUsage = {};  // what the usage line shows for the value, when it says more
    bool Required = false;  // the usage shows it without brackets; the command says when it is missing
    std::vector<std::string> Choices = {};  // the values it takes, when they are few (the shell completes them)
    bool TakesDirectory = false;            // the value is a directory (the shell completes its names)
};

// One run of a command: its command line, read as its row says, and the standard streams.
struct CommandCall {
    std::vector<std::string> Operands = {};
    std::map<std::string, std::string> Options = {};  // by name; a flag's value is empty
    std::istream& In;
    std::ostream& Out;
    std::ostream& Err;
    bool OutIsTerminal = false;  // keeps a binary export off a terminal
    std::string Misuse = {};     // why the command line is wrong, when it is

    std::optional<std::string> Option(const std::string& name) const;
    bool Has(const std::string& name) const { return Options.contains(name); }
    // The exit code of a wrong command line; the problem goes out with the usage.
    int Misused(std::string problem);
};

// A name and its line, as --help lists them in two columns.
struct HelpEntry {
    std::string Name, Description;
};

struct MldCommand {
    std::string Name = {};
    std::string Arguments = {};    // after the options, as the usage and the help show them: "SONG OUT.WAV"
    std::string Description = {};  // for --help; a '\n' begins another line
    std::vector<HelpEntry> Entries = {};  // what the help lists below the description (import: the formats)
    std::vector<CommandOption> Options = {};  // in the order the usage and the help show them
    int (*Run)(CommandCall& call) = nullptr;  // the exit code
};

// In the order the usage and the help show them.
std::span<const MldCommand> MldCommands();
// The command of that name; nullptr when there is none.
const MldCommand* FindMldCommand(std::string_view name);

// For the shell's completion (mld --complete WORD...): what may come after the words of mld's
// command line, one a line: subcommands, options, an option's values, and ":files" or
// ":directories" where the shell is to complete names itself.
std::string CompletionListing(std::span<const std::string> words);

// A message on err, prefixed with "mld: ", no byte of it acting on the terminal.
void Complain(std::ostream& err, const std::string& problem);
