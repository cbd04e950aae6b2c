#include "terminal_host.h"

#include <cstdio>

int RunOnTerminal(void (*)()) {
    std::fprintf(stderr, "melodium: the terminal host is not built yet\n");
    return 1;
}
