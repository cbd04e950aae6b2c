#include "main_menu.h"
#include "terminal_host.h"

int main() { return RunOnTerminal([] { MainMenu(); }); }
