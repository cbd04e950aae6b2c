#include "dos_services.h"
#include "main_menu.h"
#include "terminal_host.h"

// The terminal host starts the console side of the machine; the DOS side is melodium's own.
int main() {
    return RunOnTerminal([] {
        ResetDosServices();
        MainMenu();
    });
}
