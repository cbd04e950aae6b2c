/*
 * Answers the command line or else runs the main menu on the terminal, with the DOS services reset
 * first. An answered command line ends the program before the terminal host starts. MainMenu never
 * returns, so a normal run leaves through its exit call.
 */
#include <string>

#include "platform/terminal/command_line.h"
#include "platform/dos/dos_services.h"
#include "melodium/main_menu.h"
#include "platform/sound/sound_output.h"
#include "platform/terminal/terminal_host.h"

namespace {

const ProgramAbout& About() {
    // Static, because the pointer into it given to about must stay valid after this call.
    static const std::string usage =
        "Plays, picks and edits chat songs for the PC speaker on an 80x25 text screen.\n"
        "Start it in the directory that holds the songs (*.MLD, CHAT.DAT); it becomes drive C:.\n"
        "At the menu: D plays CHAT.DAT, P picks and plays songs, E edits or composes a song,\n"
        "Q quits.\n\n"
        "Environment: " + SoundSettingHelp() + ",\n"
        "MELODIUM_DRIVES, MELODIUM_PALETTE, ESCDELAY, NO_COLOR, TERM. See melodium(1).\n";
    static const ProgramAbout about{"melodium", usage.c_str()};
    return about;
}

}  // namespace

// The terminal host starts the console side of the machine; the DOS side is melodium's own.
int main(int argc, char** argv) {
    if (const auto answered = AnswerCommandLine(argc, argv, About())) return *answered;
    return RunOnTerminal([] {
        ResetDosServices();
        MainMenu();
    });
}
