/*
 * Options are matched whole, so "--help=x" is passed over, and nothing here exits: the 0 comes
 * back to the caller, where an optional holding 0 still differs from an empty one.
 */
#include "platform/terminal/command_line.h"

#include <cstdio>
#include <cstring>

#ifndef MELODIUM_VERSION
#define MELODIUM_VERSION "unknown"
#endif

std::optional<int> AnswerCommandLine(int argc, const char* const* argv, const ProgramAbout& about) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) return ShowHelp(about);
        if (std::strcmp(argv[i], "--version") == 0) return ShowVersion(about);
    }
    return std::nullopt;
}

int ShowHelp(const ProgramAbout& about) {
    std::printf("Usage: %s %s\n\n%s", about.Name, about.Options, about.Usage);
    return 0;
}

int ShowVersion(const ProgramAbout& about) {
    std::printf("%s %s\n", about.Name, MELODIUM_VERSION);
    return 0;
}
