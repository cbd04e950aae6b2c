/*
 * Plays song lists by running their text through the interpreter on an emulated machine whose host
 * decides what becomes of time and sound. Names become song texts first, then an output is opened
 * and handed on with them. The songs then run twice: once on a silent render host to collect their
 * tones, and once on the real-time host with that output. Both runs use the same machine, DOS
 * services and global interpreter, so they must follow one another, and each starts with
 * StartMachine and ResetDosServices.
 */
#include "mld/commands/song_play.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_services.h"
#include "platform/dos/files.h"
#include "platform/hardware/machine.h"
#include "mld/mld_input.h"
#include "mld/mld_program.h"
#include "mld/hosts/play_host.h"
#include "mld/hosts/render_host.h"
#include "platform/hardware/power_on.h"
#include "song/song_interpreter.h"
#include "platform/sound/sound_output.h"

namespace {

// False when a song could not be read.
bool PlayRound(const std::vector<PlayableSong>& songs, const MessageSink& complain) {
    // One unreadable song does not stop the list: it is reported, the rest still play, and the
    // false result is remembered until the end.
    bool read = true;
    for (const PlayableSong& song : songs) {
        TextFile file;
        FileOpenHostText(file, song.Text);
        if (FileIOResult() == 0) {
            try {
                // PlayEnded can leave from the middle of a song. The file is closed on that way
                // out, and the exception is passed on so that the remaining songs and rounds are
                // dropped too, not just this one.
                PlaySongLines(file);
            } catch (const PlayEnded&) {
                FileClose(file);
                throw;
            }
        } else {
            complain(song.Name + ": " + std::string(DosErrorWords(FileIOResult(), FileUse::Reading)));
            read = false;
        }
    }
    return read;
}

// Any rate: the render host renders nothing without a sink, it only keeps the song's time.
constexpr int ObservingRate = 8000;

}  // namespace

std::vector<double> SongTones(const std::vector<PlayableSong>& songs) {
    std::vector<double> tones;
    RenderHost host(ObservingRate, {});
    host.ObserveSpeaker([&tones](const SpeakerChange& change) {
        // A divisor of 0 is no tone and cannot be divided by, so it is skipped. The cast keeps the
        // fraction of the frequency, which integer division would lose.
        if (change.Divisor != 0) tones.push_back(static_cast<double>(TimerClockHz) / change.Divisor);
    });
    StartMachine(host);
    ResetDosServices();
    for (const PlayableSong& song : songs) {
        TextFile file;
        FileOpenHostText(file, song.Text);
        // A song that cannot be opened is passed over without a word here; PlayRound meets it
        // again in the real run and reports it once.
        if (FileIOResult() == 0) PlaySongLines(file);
    }
    return tones;
}

std::string TonesMovedFor(const char* setting, std::span<const double> hz) {
    const SoundKind kind = ParseSoundSetting(setting).Kind;
    if (kind == SoundKind::TerminalDecps) return TonesMovedNote(TerminalMusic::Decps, hz);
    if (kind == SoundKind::TerminalAnsi) return TonesMovedNote(TerminalMusic::Ansi, hz);
    return {};
}

MldResult<std::vector<PlayableSong>> ReadPlayList(const std::vector<std::string>& names,
                                                  const std::optional<PlayFormat>& from, std::istream& standardInput) {
    MldResult<std::vector<PlayableSong>> list;
    for (const std::string& name : names) {
        MldResult<std::string> input = ReadTuneFile(name, standardInput);
        // A failed read passes its messages to the list and leaves only this name out; later names
        // are still read.
        if (list.Adopt(input)) continue;
        const PlayFormat format = from ? *from : RecognisePlayFormat(input.Output);
        MldResult<std::string> song = SongTextOf(input.Output, format, name);
        list.Adopt(song);
        // What decides is whether there is song text, not Adopt's answer, so an empty song never
        // reaches the player.
        if (!song.Output.empty()) list.Output.push_back({name, std::move(song.Output)});
    }
    return list;
}

int PageExitStatus(const PageOutcome& outcome) {
    if (outcome.Failed) return ExitFailed;
    return outcome.End == PageEnd::TimeRanOut ? ExitUnanswered : ExitDone;
}

PageOutcome PlaySongs(const std::vector<PlayableSong>& songs, int rounds, const CommentSink& comment,
                      const MessageSink& complain, const PageChoice& page) {
    // A page answered before it began stays silent.
    if (!page.WhileExists.empty() && !PathExists(page.WhileExists)) return {.End = PageEnd::Answered};
    std::string problem;
    const char* setting = std::getenv("MELODIUM_SOUND");
    std::unique_ptr<SoundOutput> sound = OpenSoundOutput(setting, problem, {}, SoundLatency::Songs);
    // Said at once: a page that rings until answered may never reach the end.
    if (!problem.empty()) complain(problem);
    // Captures locals by reference, which holds because it is called only while PlaySongsThrough
    // below is running.
    const TonesSink sayMoved = [&](std::span<const double> hz) {
        if (const std::string moved = TonesMovedFor(setting, hz); !moved.empty()) complain(moved);
    };
    PageOutcome outcome = PlaySongsThrough(std::move(sound), songs, rounds, comment, complain, page, sayMoved);
    // Songs played in silence for want of the output asked for still count as a failure, even when
    // the page itself ended well.
    outcome.Failed = outcome.Failed || !problem.empty();
    return outcome;
}

PageOutcome PlaySongsThrough(std::unique_ptr<SoundOutput> sound, const std::vector<PlayableSong>& songs, int rounds,
                             const CommentSink& comment, const MessageSink& complain, const PageChoice& page,
                             const TonesSink& tonesKnown) {
    // Every tone known before the first sounds, on a machine of its own: the output may move them
    // all into its range alike.
    const std::vector<double> tones = SongTones(songs);
    // Must come before the output is moved into the host below, after which this pointer is empty.
    sound->ExpectTones(tones);
    if (tonesKnown) tonesKnown(tones);
    PageEnds ends(page, complain, STDIN_FILENO);
    // The callback refers to the page's ends, so they are declared before the host and outlive it.
    // They are released before the message is passed on.
    PlayHost host(std::move(sound), [&](const std::string& failure) {
        ends.Release();
        if (!failure.empty()) complain(failure);
    });
    StartMachine(host);
    ResetDosServices();
    // After the host's signal handling is in place: no signal finds the terminal raw without it.
    ends.Begin(ProgramTimeMicros());
    host.EndWith(&ends);
    // Set only now, after SongTones has finished: the interpreter is shared, and setting it
    // earlier would announce each comment during the silent run as well.
    Interpreter.CommentReached = comment;
    bool unread = false;
    try {
        for (int round = 0; rounds == 0 || round < rounds; ++round) {
            const int64_t startedAt = ProgramTimeMicros();
            if (!PlayRound(songs, complain)) unread = true;
            // Until stopped, a list without a sound or a pause would only spin.
            if (rounds == 0 && ProgramTimeMicros() == startedAt) break;
        }
    } catch (const PlayEnded&) {
    }
    // The interpreter outlives this call, so the caller's callback is taken out again; a later run
    // would otherwise still call it.
    Interpreter.CommentReached = nullptr;
    // The host lets go of the ends before they are released and before Finish runs, whether the
    // rounds ran out or PlayEnded cut them short.
    host.EndWith(nullptr);
    ends.Release();
    PageOutcome outcome{.End = ends.How(), .Failed = unread};
    const std::string failure = host.Finish();
    if (!failure.empty()) {
        complain(failure);
        outcome.Failed = true;
    }
    return outcome;
}
