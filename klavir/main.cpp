#include "command_line.h"
#include "klavir.h"
#include "terminal_host.h"

namespace {

constexpr ProgramAbout About{
    "klavir",
    "Turns the keyboard into a six-octave piano for the PC speaker and shows each note's\n"
    "frequency, the numbers to write into TONE lines of a chat song.\n"
    "The letter and digit keys play the notes; the space bar quits, Ctrl-C ends at once.\n\n"
    "Environment: MELODIUM_SOUND (alsa, alsa:PCM, wav:FILE, none), MELODIUM_PALETTE,\n"
    "ESCDELAY, NO_COLOR, TERM. See klavir(1).\n"};

}  // namespace

int main(int argc, char** argv) {
    if (const auto answered = AnswerCommandLine(argc, argv, About)) return *answered;
    return RunOnTerminal(KlavirMain);
}
