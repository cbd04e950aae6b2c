#include <iostream>
#include <string>
#include <vector>

#include "mld_program.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return RunMld(arguments, std::cin, std::cout, std::cerr);
}
