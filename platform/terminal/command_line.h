// The two options every Linux program answers: --help and --version. The programs take no other
// arguments; anything else on the command line is ignored.
#pragma once

#include <optional>

struct ProgramAbout {
    const char* Name;   // as typed: melodium, klavir
    const char* Usage;  // the --help text after the usage line
};

// Answers --help or --version on stdout (the first of them on the line wins) and gives the exit
// code; gives nothing when the program is to run.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv, const ProgramAbout& about);
