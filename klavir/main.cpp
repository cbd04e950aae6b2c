/*
 * Turns the command line into the settings of one run and then hands the piano to the terminal
 * host. The options are read first, and a help, version or usage answer ends the program before
 * the terminal is touched. A requested song path is completed and probed next, so a refusal comes
 * before anything has been played. The recording and the held-note mode must both be set before
 * RunOnTerminal, because KlavirMain takes no arguments.
 */
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <getopt.h>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "platform/terminal/command_line.h"
#include "klavir/klavir.h"
#include "platform/host/printable_text.h"
#include "klavir/recording.h"
#include "klavir/recording_file.h"
#include "platform/safe_files/safe_write.h"
#include "platform/sound/sound_output.h"
#include "platform/terminal/terminal_host.h"

namespace {

const ProgramAbout& About() {
    static const std::string usage =
        "Turns the keyboard into a six-octave piano for the PC speaker and shows each note's\n"
        "frequency, the numbers to write into TONE lines of a chat song.\n"
        "The letter and digit keys play the notes; the space bar quits, Ctrl-C ends at once.\n\n"
        "  -H, --hold         each note sounds as long as its key is held, where the terminal\n"
        "                     tells when a key is released (see klavir(1))\n"
        "  -r, --record SONG  also write what is played as the chat song SONG (.MLD is added\n"
        "                     to a name without an extension); an existing file is never replaced\n"
        "      --help         show this text\n"
        "      --version      show the version\n\n"
        "Environment: " + SoundSettingHelp() + ",\n"
        "MELODIUM_PALETTE, ESCDELAY, NO_COLOR, TERM. See klavir(1).\n";
    // The pointer handed over here points into usage, so that string is static as well and is
    // built first.
    static const ProgramAbout about{"klavir", usage.c_str(), "[--record SONG] [--help | --version]"};
    return about;
}

constexpr int UsageError = 2;

// The problem may quote an argument as typed, so it passes through PrintableText before it reaches
// the terminal.
int Misused(const std::string& problem) {
    std::fprintf(stderr, "klavir: %s\nTry 'klavir --help' for more information.\n", PrintableText(problem).c_str());
    return UsageError;
}

// The options; an exit code when the program is not to run. song: what --record named, or empty.
std::optional<int> ReadOptions(int argc, char** argv, std::string& song, bool& hold) {
    static const option Options[] = {{"hold", no_argument, nullptr, 'H'},
                                     {"record", required_argument, nullptr, 'r'},
                                     {"help", no_argument, nullptr, 'h'},
                                     {"version", no_argument, nullptr, 'V'},
                                     {nullptr, 0, nullptr, 0}};
    // getopt's own messages are off. The leading colon in the option string makes a missing
    // argument come back as ':' rather than '?', which gives it a message of its own.
    opterr = 0;
    for (int option; (option = getopt_long(argc, argv, ":Hr:", Options, nullptr)) != -1;) {
        const std::string given = argv[optind - 1];
        switch (option) {
        case 'H': hold = true; break;
        case 'r':
            song = optarg;
            // An empty song means "no recording" to main, so an empty name is refused here;
            // otherwise the piano would play without recording and say nothing.
            if (song.empty()) return Misused("the song file name is empty");
            break;
        case 'h': return ShowHelp(About());
        case 'V': return ShowVersion(About());
        case ':': return Misused("option '" + given + "' needs a song file name");
        default:
            // For an unknown short option optopt holds its letter, as 'x' for -x. For an unknown
            // long one it is 0, and the argument is quoted as typed.
            return Misused(optopt != 0 ? std::string("unknown option '-") + char(optopt) + "'"
                                       : "unknown option '" + given + "'");
        }
    }
    if (optind < argc) return Misused(std::string("unexpected argument '") + argv[optind] + "'");
    return std::nullopt;
}

RecordingDate Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0: a tm_year of 125 and a tm_mon of 0 become 2025
    // and 1.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

// After the terminal is given back: what became of the song.
void SayWhereTheSongWent() {
    const std::string note = TakeRecordingNote();
    if (!note.empty()) std::fprintf(stderr, "klavir: %s\n", note.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::string song;
    bool hold = false;
    // An optional that holds 0 still counts as an answer, so an exit code of 0 ends the run here
    // too.
    if (const auto answered = ReadOptions(argc, argv, song, hold)) return *answered;
    if (!song.empty()) {
        const std::string path = SongFilePath(song);
        if (const std::string refusal = SongFileRefusal(path); !refusal.empty()) {
            std::fprintf(stderr, "klavir: %s\n", refusal.c_str());
            return 1;
        }
        RequestRecording(path, Now(), NewFileMode());
        // Exit procedures run in reverse order of registration, so those added during
        // RunOnTerminal come before this one.
        std::atexit(SayWhereTheSongWent);
    }
    RequestHeldNotes(hold);
    return RunOnTerminal(KlavirMain, hold ? KeyEvents::PressesAndReleases : KeyEvents::Presses);
}
