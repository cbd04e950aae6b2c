/*
 * Plays a song through the interpreter on a RenderHost, which hands the samples to a sink.
 * RenderSongToWav supplies a sink that writes a mono 16-bit WAV file through libsndfile; it checks
 * both paths before creating the file and removes it when anything fails afterwards.
 */
#include "song_render.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dos_services.h"
#include "files.h"
#include "mld_input.h"
#include "power_on.h"
#include "song_interpreter.h"

MldResult<RenderedSong> RenderSong(const std::string& songPath, int sampleRate, const SampleSink& sink) {
    MldResult<RenderedSong> result;
    RenderHost host(sampleRate, sink);
    StartMachine(host);
    ResetDosServices();
    MldResult<TextFile> song = OpenSongFile(songPath);
    if (result.Adopt(song)) return result;
    PlaySongLines(song.Output);
    // The totals below are read only after Finish.
    host.Finish();
    result.Output.Samples = host.SamplesRendered();
    result.Output.PlayedMicros = host.NowMicrosValue();
    return result;
}

MldResult<RenderedSong> RenderSongToWav(const std::string& songPath, const std::string& wavPath, int sampleRate) {
    MldResult<RenderedSong> result;
    {
        // The song is tried first, so a song that cannot be read leaves no WAV file behind.
        MldResult<TextFile> probe = OpenSongFile(songPath);
        if (result.Adopt(probe)) return result;
        FileClose(probe.Output);
        struct stat song {}, wav {};
        // Opening the WAV for writing would empty the song if both paths lead to one file. A WAV
        // that does not exist yet fails its stat and passes.
        if (stat(songPath.c_str(), &song) == 0 && stat(wavPath.c_str(), &wav) == 0 && song.st_dev == wav.st_dev &&
            song.st_ino == wav.st_ino) {
            result.Fail(wavPath + ": is the song itself; it is left as it is");
            return result;
        }
    }
    SF_INFO format{};
    format.samplerate = sampleRate;
    format.channels = 1;
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // Cleared so that an old error is not taken for this one; if it stays 0, libsndfile's own
    // message is used.
    errno = 0;
    SNDFILE* file = sf_open(wavPath.c_str(), SFM_WRITE, &format);
    if (file == nullptr) {
        result.Fail(wavPath + ": " + (errno != 0 ? std::strerror(errno) : sf_strerror(nullptr)));
        return result;
    }
    bool writeFailed = false;
    const SampleSink toFile = [&](std::span<const int16_t> samples) {
        const auto count = static_cast<sf_count_t>(samples.size());
        // After the first short write nothing more is written, though the song plays on to its
        // end.
        if (!writeFailed && sf_writef_short(file, samples.data(), count) != count) writeFailed = true;
    };
    MldResult<RenderedSong> played = RenderSong(songPath, sampleRate, toFile);
    const bool closed = sf_close(file) == 0;
    result.Output = played.Output;
    // A failed song is reported by its own messages, without a second one about the file.
    if (!result.Adopt(played) && (writeFailed || !closed))
        result.Fail(wavPath + ": the file could not be written in full");
    if (result.Failed) std::remove(wavPath.c_str());
    return result;
}
