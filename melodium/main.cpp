#include "platform/terminal/command_line.h"
#include "platform/dos/dos_services.h"
#include "melodium/main_menu.h"
#include "platform/terminal/terminal_host.h"

namespace {

constexpr ProgramAbout About{
    "melodium",
    "Plays, picks and edits chat songs for the PC speaker on an 80x25 text screen.\n"
    "Start it in the directory that holds the songs (*.MLD, CHAT.DAT); it becomes drive C:.\n"
    "At the menu: D plays CHAT.DAT, P picks and plays songs, E edits or composes a song,\n"
    "Q quits.\n\n"
    "Environment: MELODIUM_SOUND (alsa, alsa:PCM, wav:FILE, none), MELODIUM_DRIVES,\n"
    "MELODIUM_PALETTE, ESCDELAY, NO_COLOR, TERM. See melodium(1).\n"};

}  // namespace

// The terminal host starts the console side of the machine; the DOS side is melodium's own.
int main(int argc, char** argv) {
    if (const auto answered = AnswerCommandLine(argc, argv, About)) return *answered;
    return RunOnTerminal([] {
        ResetDosServices();
        MainMenu();
    });
}
