#include "mld/commands/song_render.h"

#include <cstdio>
#include <cerrno>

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
    MldResult<OutputFile> out = OpenOutputFile(wavPath, force, IsWav, songPath);
    if (result.Adopt(out)) return result;
    // Written on our own descriptor, the header last: a write that fails, the header's included, is
    // seen, and what was there before is kept or put back.
    WavFileWriter file;
    int error = file.Begin(out.Output.Descriptor, sampleRate);
    const SampleSink toFile = [&](std::span<const int16_t> samples) {
        if (error == 0) error = file.Append(samples);
    };
    MldResult<RenderedSong> played = RenderSong(songPath, sampleRate, toFile);
    if (error == 0) error = file.UpdateHeader();
    result.Output = played.Output;
    if (result.Adopt(played) && error == 0) error = EIO;
    MldResult<bool> finished = FinishOutputFile(out.Output, error);
    result.Adopt(finished);
    return result;
}
