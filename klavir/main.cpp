#include "klavir.h"
#include "terminal_host.h"

int main() { return RunOnTerminal(KlavirMain); }
