/*
 * Holds mld's commands as a table, with the functions that run them. FindMldCommand and
 * CompletionListing read the same rows, so an option belongs both in the table and in the function
 * that asks for it by name. A run function checks the operands and options of its CommandCall,
 * hands the work to other modules and turns their results into output, messages and an exit
 * status. Misuse is not printed here but left in the call, beside ExitUsage.
 */
#include "mld/mld_commands.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "mld/commands/audio_formats.h"
#include "mld/commands/page_listener.h"
#include "mld/commands/song_check.h"
#include "mld/commands/song_export.h"
#include "mld/formats/ansi_writer.h"
#include "mld/commands/song_play.h"
#include "mld/commands/song_render.h"
#include "mld/commands/sound_report.h"
#include "mld/commands/tune_import.h"
#include "mld/formats/tune_formats.h"
#include "mld/locale_text.h"
#include "mld/mld_input.h"
#include "mld/mld_program.h"
#include "platform/host/printable_text.h"

namespace {

// The result's messages on err; true when it failed.
template <typename Made>
bool Failed(const MldResult<Made>& result, std::ostream& err) {
    // Messages are printed whether or not the result failed, so warnings get out too. Ask once for
    // a result: a second call would print them again.
    for (const std::string& message : result.Messages) Complain(err, message);
    return result.Failed;
}

int ExitOf(bool failed) { return failed ? ExitFailed : ExitDone; }

// A number of at most six digits from low to high.
bool ReadCount(const std::string& text, int low, int high, int& count) {
    // Six digits at most keep std::stoi within an int, and the digit test refuses signs, spaces
    // and points. Leading zeros pass: "007" is 7.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    count = std::stoi(text);
    // count is already overwritten when the range refuses it: 70000 against a high of 65535 leaves
    // 70000 there and returns false.
    return count >= low && count <= high;
}

// Seconds as a decimal of at most six digits each side of the point, above 0.
bool ReadSeconds(const std::string& text, int64_t& micros) {
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    const auto digits = [](const std::string& part) {
        return part.size() <= 6 && part.find_first_not_of("0123456789") == std::string::npos;
    };
    // Refuses an empty text and a lone point. The next test refuses "5." as well, while ".5"
    // passes with an empty whole part.
    if (whole.empty() && fraction.empty()) return false;
    if (!digits(whole) || !digits(fraction) || (point != std::string::npos && fraction.empty())) return false;
    // Zeros added on the right turn the fraction into millionths: "1.5" has "500000" and gives 1 *
    // 1000000 + 500000 = 1500000; ".05" has "050000" and gives 50000.
    fraction.resize(6, '0');
    micros = (whole.empty() ? 0 : std::stoll(whole)) * 1000000 + std::stoll(fraction);
    return micros > 0;
}

int Render(CommandCall& call) {
    if (call.Operands.size() != 2) return call.Misused("render takes a song and an OUT file");
    if (call.Operands[1] == "-") return call.Misused("render writes a file, not standard output");
    int rate = DefaultRenderRate;
    const std::optional<std::string> rateText = call.Option("rate");
    if (rateText && !ReadCount(*rateText, LowestRenderRate, HighestRenderRate, rate))
        return call.Misused("--rate must be a number from " + std::to_string(LowestRenderRate) + " to " +
                            std::to_string(HighestRenderRate));
    // OUT's name picks the format to begin with, and --format replaces that choice.
    const AudioFormat* format = &AudioFormatOfPath(call.Operands[1]);
    if (const std::optional<std::string> name = call.Option("format")) {
        format = FindAudioFormat(*name);
        if (format == nullptr) return call.Misused("--format must be " + AudioFormatNames(", ", " or "));
    }
    // Waits until the format is final, and tests the default rate as well: a format may refuse a
    // rate that lies within the general range.
    if (!TakesRate(*format, rate))
        return call.Misused(std::string(format->Name) + " takes a rate of " + RatesOf(*format) + ", not " +
                            std::to_string(rate));
    // The command line is right in this case, so the status is ExitFailed and not ExitUsage.
    if (!AudioFormatAvailable(*format)) {
        Complain(call.Err, "this system's libsndfile cannot write " + std::string(format->Name));
        return ExitFailed;
    }
    return ExitOf(Failed(RenderSongToFile(call.Operands[0], call.Operands[1], *format, rate, call.Has("force")),
                         call.Err));
}

// The whole text on out; a failure when out did not take it.
int WriteOut(CommandCall& call, const std::string& text, const std::string& what, bool failed) {
    // The flush comes before the test: text still in the stream's buffer has not failed yet, and a
    // full disk would go unnoticed.
    call.Out << text << std::flush;
    if (!call.Out) {
        Complain(call.Err, what + " could not be written in full");
        return ExitFailed;
    }
    return ExitOf(failed);
}

// Option values are checked before the input is read. Whether --track and --channel fit has to
// wait until after it, since the format may be known from the content alone.
int Import(CommandCall& call) {
    if (call.Operands.size() != 1) return call.Misused("import takes one file, or - for standard input");
    const TuneFormat* format = nullptr;
    if (const std::optional<std::string> from = call.Option("from")) {
        format = FindTuneFormat(*from);
        if (format == nullptr) return call.Misused("--from must be " + TuneFormatNames(", ", " or "));
    }
    TuneChoice choice;
    int number = 0;
    if (call.Has("track")) {
        if (!ReadCount(*call.Option("track"), 1, 65535, number))
            return call.Misused("--track must be a track number from 1");
        choice.Track = number;
    }
    if (call.Has("channel")) {
        if (!ReadCount(*call.Option("channel"), 1, 16, number)) return call.Misused("--channel must be 1 to 16");
        choice.Channel = number;
    }
    const std::string& name = call.Operands[0];
    const MldResult<std::string> input = ReadTuneFile(name, call.In);
    if (Failed(input, call.Err)) return ExitFailed;
    if (format == nullptr) format = RecogniseTuneFormat(input.Output);
    if (format == nullptr) {
        Complain(call.Err, NotReadByMld(name, "a tune file", TuneFormatNames(", ", ", ")));
        return ExitFailed;
    }
    // Comes after recognition, so a file recognised as something other than MIDI is refused like
    // one that --from named so.
    if ((choice.Track || choice.Channel) && format->Name != "midi")
        return call.Misused("--track and --channel choose within a MIDI file");
    if (call.Has("split")) {
        MldResult<std::vector<ImportedSong>> songs = ImportSongs(input.Output, *format, choice, name);
        MldResult<std::vector<std::string>> written = WriteSongsApart(songs.Output, *call.Option("split"));
        songs.Adopt(written);
        // The paths go out before Failed is asked, so files that were written are named even when
        // the command ends in ExitFailed.
        for (const std::string& path : written.Output) call.Out << PrintableText(path) << "\n";
        call.Out << std::flush;
        return ExitOf(Failed(songs, call.Err));
    }
    MldResult<std::string> imported = ImportTunes(input.Output, *format, choice, name);
    // The warning has to join the result before Failed prints the messages, or it would not be
    // seen.
    if (const std::optional<std::string> cut = CutByTheEditor(imported.Output, name)) imported.Warn(*cut);
    // A failed import does not stop here: the text it made is still written, and failed decides
    // the exit status in WriteOut.
    const bool failed = Failed(imported, call.Err);
    return WriteOut(call, imported.Output, "the song", failed);
}

int Export(CommandCall& call) {
    if (call.Operands.empty() || call.Operands.size() > 2)
        return call.Misused("export takes a song and an OUT file");
    const TuneFormat* format = call.Has("to") ? FindTuneFormat(*call.Option("to")) : nullptr;
    if (format == nullptr) return call.Misused("--to must be " + TuneFormatNames(", ", " or "));
    const bool toStandardOutput = call.Operands.size() == 1 || call.Operands[1] == "-";
    // Binary bytes could act on a terminal. A pipe or a redirected file still gets them.
    if (format->Binary && toStandardOutput && call.OutIsTerminal)
        return call.Misused("a " + std::string(format->Name) + " file is not for a terminal; name an OUT file");
    // A copy, since the row of the format table must keep its own writer while this call swaps in
    // one for the chosen introducer.
    TuneFormat written = *format;
    if (call.Has("intro")) {
        const std::optional<AnsiIntroducer> introducer = AnsiIntroducerNamed(*call.Option("intro"));
        if (format->Name != "ansi") return call.Misused("--intro is for --to ansi");
        if (!introducer) return call.Misused("--intro must be " + std::string(AnsiIntroducerNames));
        written.Write = AnsiWriterWith(*introducer);
    }
    const MldResult<std::string> exported = ExportSong(call.Operands[0], written);
    if (Failed(exported, call.Err)) return ExitFailed;
    if (!toStandardOutput)
        return ExitOf(Failed(
            WriteExport(call.Operands[1], exported.Output, *format, call.Has("force"), call.Operands[0]), call.Err));
    return WriteOut(call, exported.Output, "the export", false);
}

int Check(CommandCall& call) {
    if (call.Operands.size() != 1) return call.Misused("check takes one song");
    const MldResult<SongCheck> checked = CheckSong(call.Operands[0]);
    if (Failed(checked, call.Err)) return ExitFailed;
    const SongCheck& check = checked.Output;
    std::string report;
    for (const LineFinding& finding : check.Findings)
        report += "line " + std::to_string(finding.LineNumber) + ": \"" + PrintableLine(finding.Text) +
                  "\": " + finding.Reason + "\n";
    report += "playing time " + PlayingTimeText(check.PlayingHundredths) + "\n";
    // Findings alone make the status ExitFailed though the report is complete, so a script can
    // tell a song with doubtful lines from one without.
    return WriteOut(call, report, "the report", !check.Findings.empty());
}

// Reads the whole list before playing. A failure in reading does not stop the play as long as the
// list holds a song; it is kept aside and joined to the outcome at the end.
int Play(CommandCall& call) {
    if (call.Operands.empty()) return call.Misused("play takes one file or more, or - for standard input");
    int rounds = 1;
    const std::optional<std::string> loop = call.Option("loop");
    if (loop && !ReadCount(*loop, 0, 999999, rounds))
        return call.Misused("--loop must be a number of times to play, 0 for until stopped");
    std::optional<PlayFormat> format;
    if (const std::optional<std::string> from = call.Option("from")) {
        format = FindPlayFormat(*from);
        if (!format) return call.Misused("--from must be " + PlayFormatNames(", ", " or "));
    }
    PageChoice page;
    if (const std::optional<std::string> seconds = call.Option("for"); seconds && !ReadSeconds(*seconds, page.ForMicros))
        return call.Misused("--for must be a number of seconds above 0, such as 30 or 1.5");
    page.UntilKey = call.Has("until-key");
    if (page.UntilKey && std::find(call.Operands.begin(), call.Operands.end(), "-") != call.Operands.end())
        return call.Misused("--until-key reads keys from standard input, so no file can come from it");
    // An empty WhileExists stands for no file, so an option given with an empty value is told
    // apart through Has on the next line and refused.
    page.WhileExists = call.Option("while-exists").value_or("");
    if (call.Has("while-exists") && page.WhileExists.empty()) return call.Misused("--while-exists needs a file");
    MldResult<std::vector<PlayableSong>> list = ReadPlayList(call.Operands, format, call.In);
    const bool failed = Failed(list, call.Err);
    // The play may last long, so what reading complained of goes out before it starts.
    call.Err << std::flush;
    bool commentsLost = false;
    CommentSink comment;
    std::ostream& out = call.Out;
    // Flushed one by one: a pipe or a log sees each as the song reaches it.
    if (!call.Has("quiet"))
        comment = [&](std::string_view text) {
            out << Cp437InLocale(text, [](uint8_t) { return std::string("?"); }) << "\n" << std::flush;
            // Stays true once set. A lost comment does not stop the song; it is reported after the
            // play and makes the command fail.
            commentsLost = commentsLost || !out;
        };
    // Messages that end the process with a signal must be out before it dies.
    const MessageSink complain = [&](const std::string& message) {
        Complain(call.Err, message);
        call.Err << std::flush;
        // Comments still held by the stream would be lost with the process, so the output is
        // flushed along with the messages.
        out << std::flush;
    };
    // Nothing to play opens no sound output: no recording is left behind.
    PageOutcome outcome;
    if (!list.Output.empty()) outcome = PlaySongs(list.Output, rounds, comment, complain, page);
    if (commentsLost) Complain(call.Err, "the comments could not be written in full");
    outcome.Failed = outcome.Failed || failed || commentsLost;
    return PageExitStatus(outcome);
}

int Sound(CommandCall& call) {
    if (!call.Operands.empty()) return call.Misused("sound takes no file");
    // Null when the variable is unset, and passed on as it is to both the report and the test
    // tone.
    const char* setting = std::getenv("MELODIUM_SOUND");
    const MldResult<std::string> report = ReportSoundOutputs(setting);
    // The report goes out before Failed is asked, so what it holds is seen even when it failed;
    // the test tone is then not reached.
    call.Out << report.Output << std::flush;
    if (Failed(report, call.Err)) return ExitFailed;
    if (!call.Has("test")) return ExitDone;
    const MldResult<std::string> played = PlayTestTone(setting);
    call.Out << played.Output << std::flush;
    return ExitOf(Failed(played, call.Err));
}

int Listen(CommandCall& call) {
    // The status is whatever ListenForPages returns. Messages are flushed one by one because
    // listening goes on until the user ends it, and a line held back would come too late.
    if (call.Operands.size() != 1) return call.Misused("listen takes the path of its socket");
    return ListenForPages(call.Operands[0], std::getenv("MELODIUM_SOUND"), call.Out,
                          [&call](const std::string& message) {
                              Complain(call.Err, message);
                              call.Err << std::flush;
                          });
}

// A table of formats as the help's entries: each row's name and description.
template <typename Formats>
std::vector<HelpEntry> EntriesOf(const Formats& formats) {
    std::vector<HelpEntry> entries;
    for (const auto& format : formats) entries.push_back({std::string(format.Name), std::string(format.Description)});
    return entries;
}

// "a|b|c" as its names.
std::vector<std::string> NamesOf(const std::string& joined) {
    std::vector<std::string> names;
    // For "a|b", start 0 gives "a", start 2 finds no bar and gives "b" up to the end at 3, and
    // start 4 stops the loop. The inclusive bound keeps an empty last name: "a|" gives "a" and an
    // empty one.
    for (std::size_t start = 0; start <= joined.size();) {
        const std::size_t end = std::min(joined.find('|', start), joined.size());
        names.push_back(joined.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// The rows' order is the order in which CompletionListing names the commands. Option names stand
// without their dashes and must match what the run functions ask for; an empty Value marks an
// option that takes none. The format choices come from the format tables, so a new format turns up
// in them by itself.
std::vector<MldCommand> MakeCommands() {
    const std::string formatNames = TuneFormatNames(", ", " or ");
    return {
        {.Name = "render",
         .Arguments = "SONG OUT",
         .Description = "the song as the player plays it, as a mono audio file of the\n"
                        "format OUT's extension names (any other: WAV):",
         .Entries = EntriesOf(AudioFormats()),
         .Options = {{.Name = "rate",
                      .Value = "N",
                      .Description = "samples a second, " + std::to_string(LowestRenderRate) + " to " +
                                     std::to_string(HighestRenderRate) + " (" + std::to_string(DefaultRenderRate) +
                                     ")"},
                     {.Name = "format",
                      .Value = "AUDIO",
                      .Description = "the format, whatever OUT's extension",
                      .ValueInUsage = AudioFormatNames("|", "|"),
                      .Choices = NamesOf(AudioFormatNames("|", "|"))},
                     {.Name = "force", .Description = "replace an OUT that is not of that format"}},
         .Run = Render},
        {.Name = "import",
         .Arguments = "FILE|-",
         .Description = "a chat song on standard output from a tune file:",
         .Entries = EntriesOf(TuneFormats()),
         .Options = {{.Name = "from",
                      .Value = "FORMAT",
                      .Description = "the input's format, when it is not to be recognised",
                      .Choices = NamesOf(TuneFormatNames("|", "|"))},
                     {.Name = "track", .Value = "N", .Description = "MIDI: the file's track N, from 1"},
                     {.Name = "channel",
                      .Value = "N",
                      .Description = "MIDI: channel N, 1 to 16 (otherwise the busiest but 10)"},
                     {.Name = "split",
                      .Value = "DIR",
                      .Description = "each tune a song file of its own in DIR, named after it",
                      .TakesDirectory = true}},
         .Run = Import},
        {.Name = "export",
         .Arguments = "SONG [OUT]",
         .Description = "the song as the player plays it, in another format, on\n"
                        "standard output or in OUT (midi: OUT only)",
         .Options = {{.Name = "to",
                      .Value = "FORMAT",
                      .Description = "one of " + formatNames,
                      .Required = true,
                      .Choices = NamesOf(TuneFormatNames("|", "|"))},
                     {.Name = "force", .Description = "replace an OUT that is not of that format"},
                     {.Name = "intro",
                      .Value = "M|N|bar",
                      .Description = "ansi: strings opened by ESC [ M, N or | (bar, the default)"}},
         .Run = Export},
        {.Name = "check",
         .Arguments = "SONG",
         .Description = "lines that do nothing though they look meant to, lines that\n"
                        "do more than their verb says, and the playing time",
         .Run = Check},
        {.Name = "play",
         .Arguments = "FILE|- ...",
         .Description = "songs and tune files, one after another, in real time through\n"
                        "the sound output MELODIUM_SOUND names; comments on standard\n"
                        "output as the song reaches them",
         .Options = {{.Name = "loop", .Value = "N", .Description = "the list N times; 0 until stopped (1)"},
                     {.Name = "quiet", .Description = "no comments (a board that sends stdout to the caller)"},
                     {.Name = "from",
                      .Value = "FORMAT",
                      .Description = "song, or a tune format: the files' format, not recognised",
                      .ValueInUsage = PlayFormatNames("|", "|"),
                      .Choices = NamesOf(PlayFormatNames("|", "|"))},
                     {.Name = "for",
                      .Value = "SECONDS",
                      .Description = "the page ends after that long (a decimal), exit 3"},
                     {.Name = "until-key", .Description = "any input on standard input ends the page"},
                     {.Name = "while-exists",
                      .Value = "FILE",
                      .Description = "the page rings while FILE exists; nothing when it is missing"}},
         .Run = Play},
        {.Name = "sound",
         .Description = "the speaker outputs this machine has, and the one that\n"
                        "MELODIUM_SOUND (or the default) picks",
         .Options = {{.Name = "test", .Description = "a 440 Hz tone of half a second through it"}},
         .Run = Sound},
        {.Name = "listen",
         .Arguments = "SOCKET",
         .Description = "the pages sent to the socket SOCKET, which it makes\n"
                        "(MELODIUM_SOUND=listener:SOCKET mld play ...), played on\n"
                        "this terminal one after another, each after a line of when\n"
                        "and who paged; through its own MELODIUM_SOUND (unset: DECPS\n"
                        "on this terminal), until Ctrl-C",
         .Run = Listen},
    };
}

}  // namespace

// Missing and empty are different answers: nullopt when the option was not given, an empty string
// when it was given with nothing in it.
std::optional<std::string> CommandCall::Option(const std::string& name) const {
    const auto found = Options.find(name);
    return found == Options.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// Returns the status so that a command can refuse in one statement; the text waits in Misuse.
int CommandCall::Misused(std::string problem) {
    Misuse = std::move(problem);
    return ExitUsage;
}

std::span<const MldCommand> MldCommands() {
    // Built at the first call and kept until the program ends, so the span, and the pointers
    // FindMldCommand takes into it, stay valid. Building it here and not at start-up also avoids
    // depending on the order in which static objects are initialised.
    static const std::vector<MldCommand> Commands = MakeCommands();
    return Commands;
}

const MldCommand* FindMldCommand(std::string_view name) {
    for (const MldCommand& command : MldCommands())
        if (command.Name == name) return &command;
    return nullptr;
}

// Lists what may follow the words already typed, one candidate a line. With no words these are the
// commands; after that the last word decides between an option's values and the command's options.
// Lines that open with a colon are not candidates themselves but ask for directories or files.
std::string CompletionListing(std::span<const std::string> words) {
    std::string listing;
    if (words.empty()) {
        for (const MldCommand& command : MldCommands()) listing += command.Name + "\n";
        return listing + "--help\n--version\n";
    }
    const MldCommand* command = FindMldCommand(words.front());
    if (command == nullptr) return listing;
    // After "--" every word is an operand.
    bool optionsEnded = false;
    // The option whose value comes next, if the last word was one. Clearing it for each word makes
    // the last one decide: after "play --from" it is set, after "play --from song" it is null
    // again.
    const CommandOption* valueOf = nullptr;
    for (const std::string& word : words.subspan(1)) {
        valueOf = nullptr;
        optionsEnded = optionsEnded || word == "--";
        // An option written with = carries its value already, so it leaves valueOf null.
        if (optionsEnded || !word.starts_with("--") || word.find('=') != std::string::npos) continue;
        for (const CommandOption& option : command->Options)
            if (word == "--" + option.Name && !option.Value.empty()) valueOf = &option;
    }
    // A value is due here, so options are not offered; the listing is empty for a value without
    // choices, such as that of --loop.
    if (valueOf != nullptr) {
        for (const std::string& choice : valueOf->Choices) listing += choice + "\n";
        return valueOf->TakesDirectory ? listing + ":directories\n" : listing;
    }
    // After -- an option's name would be taken as an operand, so it is no longer offered.
    if (!optionsEnded) {
        for (const CommandOption& option : command->Options) listing += "--" + option.Name + "\n";
        listing += "--help\n";
    }
    // A command without Arguments, such as sound, asks for no files.
    return command->Arguments.empty() ? listing : listing + ":files\n";
}

// Every message names what it is about, often a file name from the command line: no byte of it may
// act on the terminal.
void Complain(std::ostream& err, const std::string& problem) { err << "mld: " << PrintableText(problem) << "\n"; }
