#include "mld/commands/song_play.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_services.h"
#include "platform/dos/files.h"
#include "platform/hardware/machine.h"
#include "mld/mld_input.h"
#include "mld/hosts/play_host.h"
#include "platform/hardware/power_on.h"
#include "song/song_interpreter.h"
#include "platform/sound/sound_output.h"

namespace {

void PlayRound(const std::vector<PlayableSong>& songs, const MessageSink& complain) {
    for (const PlayableSong& song : songs) {
        TextFile file;
        FileOpenHostText(file, song.Text);
        if (FileIOResult() == 0) {
            PlaySongLines(file);
        } else {
            complain(song.Name + ": " + std::string(DosErrorWords(FileIOResult(), FileUse::Reading)));
        }
    }
}

}  // namespace

MldResult<std::vector<PlayableSong>> ReadPlayList(const std::vector<std::string>& names,
                                                  const std::optional<PlayFormat>& from, std::istream& standardInput) {
    MldResult<std::vector<PlayableSong>> list;
    for (const std::string& name : names) {
        MldResult<std::string> input = ReadTuneFile(name, standardInput);
        if (list.Adopt(input)) continue;
        const PlayFormat format = from ? *from : RecognisePlayFormat(input.Output);
        MldResult<std::string> song = SongTextOf(input.Output, format, name);
        list.Adopt(song);
        if (!song.Output.empty()) list.Output.push_back({name, std::move(song.Output)});
    }
    return list;
}

void PlaySongs(const std::vector<PlayableSong>& songs, int rounds, const CommentSink& comment,
               const MessageSink& complain) {
    std::string problem;
    std::unique_ptr<SoundOutput> sound = OpenSoundOutput(std::getenv("MELODIUM_SOUND"), problem, SoundLatency::Songs);
    // Said at once: a page that rings until answered may never reach the end.
    if (!problem.empty()) complain(problem);
    PlaySongsThrough(std::move(sound), songs, rounds, comment, complain);
}

void PlaySongsThrough(std::unique_ptr<SoundOutput> sound, const std::vector<PlayableSong>& songs, int rounds,
                      const CommentSink& comment, const MessageSink& complain) {
    PlayHost host(std::move(sound), [&complain](const std::string& failure) {
        if (!failure.empty()) complain(failure);
    });
    StartMachine(host);
    ResetDosServices();
    Interpreter.CommentReached = comment;
    for (int round = 0; rounds == 0 || round < rounds; ++round) {
        const int64_t startedAt = ProgramTimeMicros();
        PlayRound(songs, complain);
        // Until stopped, a list without a sound or a pause would only spin.
        if (rounds == 0 && ProgramTimeMicros() == startedAt) break;
    }
    Interpreter.CommentReached = nullptr;
    const std::string failure = host.Finish();
    if (!failure.empty()) complain(failure);
}
