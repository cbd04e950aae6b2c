/*
 * Runs the whole command through RunMldCommand and compares its exit code, standard output and
 * standard error with exact text. The exit codes split the failures: 2 for a command line that
 * cannot be understood, which also prints the usage, and 1 for a right command line whose file
 * cannot be read, which prints one line and no usage. Help and version go to standard output with
 * code 0. The expected wording is spelled out here in full, so a change to a message, an option or
 * the help's layout has to be made in these tests as well.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/unit/mld/mld_run.h"
#include "tests/unit/temp_directory.h"

namespace {

// Shared by the wrong command lines, where it must follow the problem exactly, and by the help,
// which must begin with it. It is a std::string so that it can be joined to literals with +. The
// list for play's --from has song in it, while FORMAT in the last line does not, as song is no
// tune format.
const std::string UsageText =
    "Usage: mld render [--rate N] [--format wav|flac|ogg|opus|mp3] [--force] SONG OUT\n"
    "       mld import [--from FORMAT] [--track N] [--channel N] [--split DIR] FILE|-\n"
    "       mld export --to FORMAT [--force] [--intro M|N|bar] SONG [OUT]\n"
    "       mld check SONG\n"
    "       mld play [--loop N] [--quiet] [--from song|midi|ansi|rtttl|grub|beep|ton|play] [--for SECONDS] [--until-key]"
    " [--while-exists FILE] FILE|- ...\n"
    "       mld sound [--test]\n"
    "       mld listen SOCKET\n"
    "       mld --help | --version\n"
    "FORMAT is midi|ansi|rtttl|grub|beep|ton|play.\n";

// The command line has to be judged before any file is opened: the test makes none of the files it
// names, yet expects the problem with the arguments and not a missing file.
TEST(MldProgram, WrongCommandLinesGetTheUsageAndExitCode2) {
    struct Case {
        std::vector<std::string> Arguments;
        std::string Problem;
    };
    // The rows pair a command line with the one problem to be named. Values sit just outside their
    // range, such as 7999 and 192001 for a rate of 8000 to 192000, or 17 for a channel of 1 to 16.
    // Both spellings of a value occur, "--rate 7999" and "--rate=192001", and a value may start
    // with a dash, so "--loop -1" is a bad number and not an unknown option. Options belong to
    // their subcommand: import knows --from, render does not.
    const Case cases[] = {
        {{}, "a subcommand is needed"},
        {{"sing"}, "unknown subcommand sing"},
        {{"render", "a.mld"}, "render takes a song and an OUT file"},
        {{"render", "a.mld", "b.wav", "c"}, "render takes a song and an OUT file"},
        {{"render", "a.mld", "-"}, "render writes a file, not standard output"},
        {{"render", "--rate", "7999", "a.mld", "b.wav"}, "--rate must be a number from 8000 to 192000"},
        {{"render", "--rate=192001", "a.mld", "b.wav"}, "--rate must be a number from 8000 to 192000"},
        {{"render", "--rate", "4x", "a.mld", "b.wav"}, "--rate must be a number from 8000 to 192000"},
        {{"render", "a.mld", "b.wav", "--rate"}, "--rate needs a value"},
        {{"render", "--from", "play", "a.mld", "b.wav"}, "unknown option --from"},
        {{"import"}, "import takes one file, or - for standard input"},
        {{"import", "--from", "mp3", "-"}, "--from must be midi, ansi, rtttl, grub, beep, ton or play"},
        {{"import", "--track", "0", "-"}, "--track must be a track number from 1"},
        {{"import", "--channel=17", "-"}, "--channel must be 1 to 16"},
        {{"import", "--force", "-"}, "unknown option --force"},
        {{"export", "a.mld"}, "--to must be midi, ansi, rtttl, grub, beep, ton or play"},
        {{"export", "--to", "wav", "a.mld"}, "--to must be midi, ansi, rtttl, grub, beep, ton or play"},
        {{"export", "--to", "play", "a.mld", "b", "c"}, "export takes a song and an OUT file"},
        {{"import", "--loud", "-"}, "unknown option --loud"},
        {{"check"}, "check takes one song"},
        {{"check", "a.mld", "b.mld"}, "check takes one song"},
        {{"play"}, "play takes one file or more, or - for standard input"},
        {{"play", "--loop", "-1", "a.mld"}, "--loop must be a number of times to play, 0 for until stopped"},
        {{"play", "--loop=x", "a.mld"}, "--loop must be a number of times to play, 0 for until stopped"},
        {{"play", "--loop", "1000000", "a.mld"}, "--loop must be a number of times to play, 0 for until stopped"},
        {{"play", "a.mld", "--loop"}, "--loop needs a value"},
        {{"play", "--quiet=yes", "a.mld"}, "--quiet takes no value"},
        {{"play", "--from", "mp3", "a.mld"}, "--from must be song, midi, ansi, rtttl, grub, beep, ton or play"},
        {{"play", "--rate", "8000", "a.mld"}, "unknown option --rate"},
        {{"play", "--for", "0", "a.mld"}, "--for must be a number of seconds above 0, such as 30 or 1.5"},
        {{"play", "--for=.000000", "a.mld"}, "--for must be a number of seconds above 0, such as 30 or 1.5"},
        {{"play", "--for", "1.", "a.mld"}, "--for must be a number of seconds above 0, such as 30 or 1.5"},
        {{"play", "--for", "1.2.3", "a.mld"}, "--for must be a number of seconds above 0, such as 30 or 1.5"},
        {{"play", "--for", "-1", "a.mld"}, "--for must be a number of seconds above 0, such as 30 or 1.5"},
        {{"play", "--for", "1000000", "a.mld"}, "--for must be a number of seconds above 0, such as 30 or 1.5"},
        {{"play", "--for", "0.0000001", "a.mld"}, "--for must be a number of seconds above 0, such as 30 or 1.5"},
        {{"play", "--until-key=yes", "a.mld"}, "--until-key takes no value"},
        {{"listen"}, "listen takes the path of its socket"},
        {{"listen", "a.sock", "b.sock"}, "listen takes the path of its socket"},
        {{"play", "--until-key", "a.mld", "-"},
         "--until-key reads keys from standard input, so no file can come from it"},
        {{"play", "--while-exists=", "a.mld"}, "--while-exists needs a file"},
    };
    // The problem is added to the exit code's failure message, since nothing else would tell which
    // row failed there.
    for (const Case& c : cases) {
        const MldRun run = RunMldCommand(c.Arguments);
        EXPECT_EQ(run.Code, 2) << c.Problem;
        // Equality, not a search, so a second complaint or a missing line end fails too.
        EXPECT_EQ(run.Err, "mld: " + c.Problem + "\n" + UsageText);
        EXPECT_EQ(run.Out, "");
    }
}

TEST(MldProgram, HelpAndVersion) {
    // A help option wins wherever it stands: render has no operands here, and check names a file x
    // that the test does not make, yet neither is an error. The first list spells out its type
    // because the range's element type is deduced from it.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"-h"}, {"render", "--help"}, {"check", "x", "-h"}}) {
        const MldRun run = RunMldCommand(arguments);
        EXPECT_EQ(run.Code, 0);
        // The usage is followed by an empty line and the program's one-line description; what
        // comes after is left open here and sampled below.
        EXPECT_TRUE(run.Out.starts_with(UsageText + "\nmld: chat songs on the command line.\n")) << run.Out;
        EXPECT_EQ(run.Err, "");
    }
    // The commands' rows in two columns: a description's further lines, a command's list, its options.
    const std::string help = RunMldCommand({"help"}).Out;
    // Each string is a run of neighbouring lines, so finding it proves their order and spacing as
    // well as their words. Descriptions start after 24 characters: "  export SONG [OUT]" is 19
    // long and gets 5 spaces. "      --while-exists FILE" is 25 long, so its description moves to
    // the next line, indented by the same 24.
    for (const char* rows : {"  export SONG [OUT]     the song as the player plays it, in another format, on\n"
                             "                        standard output or in OUT (midi: OUT only)\n"
                             "      --to FORMAT       one of midi, ansi, rtttl, grub, beep, ton or play\n"
                             "      --force           replace an OUT that is not of that format\n"
                             "      --intro M|N|bar   ansi: strings opened by ESC [ M, N or | (bar, the default)\n"
                             "  check SONG            lines that do nothing though they look meant to, lines that\n",
                             "  import FILE|-         a chat song on standard output from a tune file:\n"
                             "        midi            standard MIDI files, formats 0 and 1\n",
                             "      --from FORMAT     song, or a tune format: the files' format, not recognised\n"
                             "      --for SECONDS     the page ends after that long (a decimal), exit 3\n",
                             // An option too long for the first column has its line below.
                             "      --while-exists FILE\n"
                             "                        the page rings while FILE exists; nothing when it is missing\n"
                             "  sound                 the speaker outputs this machine has, and the one that\n",
                             "        pcspkr:DEVICE   the PC speaker through the event device DEVICE\n"})
        EXPECT_NE(help.find(rows), std::string::npos) << rows;
    const MldRun version = RunMldCommand({"--version"});
    EXPECT_EQ(version.Code, 0);
    // Built from the program's own constant, so a new version number needs no change here.
    EXPECT_EQ(version.Out, "mld " + std::string(MldVersion) + "\n");
}

// Every command says a missing file, or one that is no file, in the same words.
TEST(MldProgram, AMissingFileIsSaidAlikeByEveryCommand) {
    TempDirectory directory;
    const std::string wav = directory.File("out.wav").string();
    // The second name is the temporary directory itself, which exists but cannot be read as a
    // file, so the two names lead to two different messages.
    for (const std::string& name : {directory.File("missing.mld").string(), directory.Path.string()}) {
        const std::string said = name == directory.Path.string() ? "cannot be read (not a readable file)" : "no such file";
        // The same two names go through render, check and import, whose messages must match to the
        // letter.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"render", name, wav}, {"check", name}, {"import", name}}) {
            // Names the subcommand and path in a failure, as six runs share the checks below.
            SCOPED_TRACE(arguments[0] + " " + name);
            const MldRun run = RunMldCommand(arguments);
            // Not 2, as the command line itself is right; for the same reason no usage follows the
            // message.
            EXPECT_EQ(run.Code, 1);
            EXPECT_EQ(run.Err, "mld: " + name + ": " + said + "\n");
        }
    }
}

TEST(MldProgram, RenderWritesTheWavAndSaysWhyNot) {
    TempDirectory directory;
    directory.Write("SONG.MLD", "TONE 440 10\r\n");
    const std::string wav = directory.File("out.wav").string();
    // The "--" ends the options, so the paths after it are taken as operands whatever they begin
    // with.
    MldRun run = RunMldCommand({"render", "--rate=8000", "--", directory.File("SONG.MLD").string(), wav});
    EXPECT_EQ(run.Code, 0) << run.Err;
    // Joined, so one check shows that a successful render prints nothing on either stream.
    EXPECT_EQ(run.Out + run.Err, "");
    // A 44 byte header and 0.1 s at 8000 samples a second, 2 bytes a sample: 1644 bytes. A rate
    // that was ignored would change the size.
    EXPECT_EQ(std::filesystem::file_size(wav), 44u + 800u * 2);

    // OUT exists from the run above, so the one thing wrong here is the song that is not there.
    run = RunMldCommand({"render", directory.File("NONE.MLD").string(), wav});
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Err, "mld: " + directory.File("NONE.MLD").string() + ": no such file\n");
}

}  // namespace
