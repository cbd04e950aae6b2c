#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "mld/mld_program.h"

int main(int argc, char** argv) {
    // A WAV that reaches the file-size limit is a failed write to report, not the end of mld.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return RunMld(arguments, std::cin, std::cout, std::cerr, isatty(STDOUT_FILENO) == 1);
}
