#include "mld/commands/song_render.h"

#include <sndfile.h>

#include <cstdio>


#include "platform/dos/dos_services.h"
#include "platform/dos/files.h"
#include "mld/mld_input.h"
#include "mld/output_file.h"
#include "platform/hardware/power_on.h"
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

// A WAV file's sizes are 32-bit: the header's 44 bytes and the samples must fit in 4 GiB. Its kind
// shows in its first 12 bytes.
constexpr int64_t LargestWavBytes = 0xFFFFFFFF, WavHeaderBytes = 44;
constexpr std::size_t WavSignatureBytes = 12;

bool IsWav(std::string_view start, bool) {
    return start.size() >= 12 && (start.starts_with("RIFF") || start.starts_with("RF64")) && start.substr(8, 4) == "WAVE";
}

}  // namespace

MldResult<RenderedSong> RenderSongToWav(const std::string& songPath, const std::string& wavPath, int sampleRate,
                                        bool force) {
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
    if (WavHeaderBytes + 2 * length > LargestWavBytes) {
        char hours[32];
        std::snprintf(hours, sizeof hours, "%.1f", static_cast<double>(timed.Output.PlayedMicros) / 3.6e9);
        result.Fail(wavPath + ": the song plays " + hours + " hours, more than a WAV file holds (4 GiB) at " +
                    std::to_string(sampleRate) + " samples a second; it is not written");
        return result;
    }
    MldResult<OutputFile> out = OpenOutputFile(wavPath, force, IsWav, songPath, WavSignatureBytes);
    if (result.Adopt(out)) return result;
    SF_INFO format{};
    format.samplerate = sampleRate;
    format.channels = 1;
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open_fd(out.Output.Descriptor, SFM_WRITE, &format, SF_FALSE);
    if (file == nullptr) {
        result.Fail(wavPath + ": " + sf_strerror(nullptr));
        MldResult<bool> abandoned = FinishOutputFile(out.Output, true);
        return result;
    }
    bool writeFailed = false;
    const SampleSink toFile = [&](std::span<const int16_t> samples) {
        const auto count = static_cast<sf_count_t>(samples.size());
        if (!writeFailed && sf_writef_short(file, samples.data(), count) != count) writeFailed = true;
    };
    MldResult<RenderedSong> played = RenderSong(songPath, sampleRate, toFile);
    const bool closed = sf_close(file) == 0;
    result.Output = played.Output;
    const bool failed = result.Adopt(played) || writeFailed || !closed;
    MldResult<bool> finished = FinishOutputFile(out.Output, failed);
    result.Adopt(finished);
    return result;
}
