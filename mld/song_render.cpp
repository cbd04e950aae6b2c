#include "song_render.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dos_services.h"
#include "files.h"
#include "power_on.h"
#include "song_interpreter.h"

std::string OpenProblem(const std::string& path, uint8_t dosError) {
    switch (dosError) {
    case 2: return path + ": no such file";
    case 3: return path + ": no such directory";
    case 4: return path + ": too many open files";
    default: return path + ": cannot be read (not a readable file)";
    }
}

namespace {

bool OpenSong(const std::string& songPath, TextFile& song, std::string& problem) {
    FileOpenHostRead(song, songPath);
    if (FileIOResult() == 0) return true;
    problem = OpenProblem(songPath, FileIOResult());
    return false;
}

}  // namespace

bool RenderSong(const std::string& songPath, int sampleRate, const SampleSink& sink, RenderedSong& rendered,
                std::string& problem) {
    RenderHost host(sampleRate, sink);
    StartMachine(host);
    ResetDosServices();
    TextFile song;
    if (!OpenSong(songPath, song, problem)) return false;
    PlaySongLines(song);
    host.Finish();
    rendered.Samples = host.SamplesRendered();
    rendered.PlayedMicros = host.NowMicrosValue();
    return true;
}

bool RenderSongToWav(const std::string& songPath, const std::string& wavPath, int sampleRate,
                     RenderedSong& rendered, std::string& problem) {
    {
        // The song is tried first, so a song that cannot be read leaves no WAV file behind.
        TextFile probe;
        if (!OpenSong(songPath, probe, problem)) return false;
        FileClose(probe);
        struct stat song {}, wav {};
        if (stat(songPath.c_str(), &song) == 0 && stat(wavPath.c_str(), &wav) == 0 && song.st_dev == wav.st_dev &&
            song.st_ino == wav.st_ino) {
            problem = wavPath + ": is the song itself; it is left as it is";
            return false;
        }
    }
    SF_INFO format{};
    format.samplerate = sampleRate;
    format.channels = 1;
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    errno = 0;
    SNDFILE* file = sf_open(wavPath.c_str(), SFM_WRITE, &format);
    if (file == nullptr) {
        problem = wavPath + ": " + (errno != 0 ? std::strerror(errno) : sf_strerror(nullptr));
        return false;
    }
    bool writeFailed = false;
    const SampleSink toFile = [&](std::span<const int16_t> samples) {
        const auto count = static_cast<sf_count_t>(samples.size());
        if (!writeFailed && sf_writef_short(file, samples.data(), count) != count) writeFailed = true;
    };
    const bool played = RenderSong(songPath, sampleRate, toFile, rendered, problem);
    const bool closed = sf_close(file) == 0;
    if (played && (writeFailed || !closed)) problem = wavPath + ": the file could not be written in full";
    if (!played || writeFailed || !closed) {
        std::remove(wavPath.c_str());
        return false;
    }
    return true;
}
