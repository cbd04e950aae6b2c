// The two options every Linux program answers: --help and --version. melodium takes no other
// arguments and ignores anything else on the command line; a program with options of its own reads
// them itself and answers these two with ShowHelp and ShowVersion.
#pragma once

#include <optional>

struct ProgramAbout {
    const char* Name;   // as typed: melodium, klavir
    const char* Usage;  // the --help text after the usage line
    const char* Options = "[--help | --version]";  // the usage line after the name
};

// Answers --help or --version on stdout (the first of them on the line wins) and gives the exit
// code; gives nothing when the program is to run.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv, const ProgramAbout& about);
// The usage line and text, or the name and version, on stdout; the exit code (0).
int ShowHelp(const ProgramAbout& about);
int ShowVersion(const ProgramAbout& about);
