#include "command_line.h"

#include <cstdio>
#include <cstring>

#ifndef MELODIUM_VERSION
#define MELODIUM_VERSION "unknown"
#endif

std::optional<int> AnswerCommandLine(int argc, const char* const* argv, const ProgramAbout& about) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("Usage: %s [--help | --version]\n\n%s", about.Name, about.Usage);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", about.Name, MELODIUM_VERSION);
            return 0;
        }
    }
    return std::nullopt;
}
