#include "mld/commands/song_render.h"

#include <cstdio>
#include <cerrno>
#include <span>

#include <sndfile.h>
#include <unistd.h>

#include "platform/dos/dos_services.h"
#include "platform/dos/files.h"
#include "mld/mld_input.h"
#include "mld/output_file.h"
#include "platform/hardware/power_on.h"
#include "platform/sound/wav_file.h"
#include "song/song_interpreter.h"

MldResult<RenderedSong> RenderSong(const std::string& songPath, int sampleRate, const SampleSink& sink,
                                   std::function<void(const SpeakerChange&)> observer) {
    MldResult<RenderedSong> result;
    RenderHost host(sampleRate, sink);
    host.ObserveSpeaker(std::move(observer));
    StartMachine(host);
    ResetDosServices();
    MldResult<TextFile> song = OpenSongFile(songPath);
    if (result.Adopt(song)) return result;
    PlaySongLines(song.Output);
    host.Finish();
    result.Output.Samples = host.SamplesRendered();
    result.Output.PlayedMicros = host.NowMicrosValue();
    return result;
}

namespace {

// A compressed format through libsndfile, on a duplicate of the descriptor that the library owns
// and closes: ours stays open and ours alone, for the sync and the finish. The library's close
// writes what it still holds; its result is the write's.
class SndfileWriter {
public:
    int Begin(int fd, int sampleRate, int sndfileFormat) {
        const int copy = dup(fd);
        if (copy < 0) return errno;
        SF_INFO format{};
        format.samplerate = sampleRate;
        format.channels = 1;
        format.format = sndfileFormat;
        File = sf_open_fd(copy, SFM_WRITE, &format, SF_TRUE);
        if (File == nullptr) {
            close(copy);  // harmless if the library closed it already: the number is not reused meanwhile
            return EIO;
        }
        return 0;
    }
    int Append(std::span<const int16_t> samples) {
        const auto count = static_cast<sf_count_t>(samples.size());
        return sf_writef_short(File, samples.data(), count) == count ? 0 : EIO;
    }
    int Finish() {
        if (File == nullptr) return 0;
        const int closed = sf_close(File);
        File = nullptr;
        return closed == 0 ? 0 : EIO;
    }
    ~SndfileWriter() { Finish(); }

private:
    SNDFILE* File = nullptr;
};

// An audio file's kind shows in its first bytes (an Ogg stream's codec in its first page).
constexpr std::size_t AudioSignatureBytes = 64;

}  // namespace

MldResult<RenderedSong> RenderSongToFile(const std::string& songPath, const std::string& wavPath,
                                         const AudioFormat& audio, int sampleRate, bool force) {
    MldResult<RenderedSong> result;
    {
        // The song is tried first, so a song that cannot be read leaves OUT as it is.
        MldResult<TextFile> probe = OpenSongFile(songPath);
        if (result.Adopt(probe)) return result;
        FileClose(probe.Output);
    }
    // A render longer than a WAV holds is refused before anything is written: the song is played
    // once on the clock alone to learn its length.
    MldResult<RenderedSong> timed = RenderSong(songPath, sampleRate, {});
    if (result.Adopt(timed)) return result;
    const int64_t length = SampleAtMicros(timed.Output.PlayedMicros, 0, sampleRate);
    if (audio.FourGiBLimit && WavHeaderBytes + 2 * length > LargestWavBytes) {
        char hours[32];
        std::snprintf(hours, sizeof hours, "%.1f", static_cast<double>(timed.Output.PlayedMicros) / 3.6e9);
        result.Fail(wavPath + ": the song plays " + hours + " hours, more than a WAV file holds (4 GiB) at " +
                    std::to_string(sampleRate) + " samples a second; it is not written");
        return result;
    }
    MldResult<OutputFile> out = OpenOutputFile(wavPath, force, audio.IsOwnKind, songPath, AudioSignatureBytes);
    if (result.Adopt(out)) return result;
    int error = 0;
    WavFileWriter wav;
    SndfileWriter compressed;
    const bool isWav = audio.Name == "wav";
    // A WAV is written on our own descriptor, the header last: a write that fails, the header's
    // included, is seen, and what was there before is kept or put back.
    error = isWav ? wav.Begin(out.Output.Descriptor, sampleRate)
                  : compressed.Begin(out.Output.Descriptor, sampleRate, audio.SndfileFormat);
    const SampleSink toFile = [&](std::span<const int16_t> samples) {
        if (error == 0) error = isWav ? wav.Append(samples) : compressed.Append(samples);
    };
    MldResult<RenderedSong> played = RenderSong(songPath, sampleRate, toFile);
    if (error == 0) error = isWav ? wav.UpdateHeader() : compressed.Finish();
    result.Output = played.Output;
    if (result.Adopt(played) && error == 0) error = EIO;
    MldResult<bool> finished = FinishOutputFile(out.Output, error);
    result.Adopt(finished);
    return result;
}
