#include "platform/sound/wav_output.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <deque>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "platform/sound/change_queue.h"
#include "platform/sound/device_clock.h"
#include "platform/host/printable_text.h"
#include "platform/sound/square_renderer.h"

namespace {

// While a tone sounds the file grows this often; in silence the writer sleeps until a change.
constexpr int64_t WriteIntervalMicros = 50000;
constexpr int64_t ChunkSamples = 4800;

// The library says "System error : No such file or directory."; the reason alone reads better.
std::string ReasonOf(SNDFILE* file) {
    std::string reason = sf_strerror(file);
    const std::string prefix = "System error : ";
    if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
    if (reason.ends_with('.')) reason.pop_back();
    return reason;
}

class WavOutput : public SoundOutput {
public:
    WavOutput(SNDFILE* file, std::string path, int64_t originMicros)
        : File(file), Path(std::move(path)), OriginMicros(originMicros) {
        InitSquareRenderer(Renderer, WavSampleRate);
        Chunk.resize(ChunkSamples);
        Writer = std::thread([this] { Run(); });
    }
    ~WavOutput() override { Finish(); }

    void Change(const SpeakerChange& change) override {
        if (!Finished) Queue.Push(change);
    }

    void Finish() override {
        if (Finished) return;
        Finished = true;
        Queue.Stop();
        Writer.join();
        Queue.TakeAll(Pending);
        WriteUntil(Queue.FinishMicros(MonotonicMicros()));
        sf_close(File);
    }

    std::string Failure() const override { return FailureReason; }

private:
    int64_t SampleAt(int64_t micros) const { return SampleAtMicros(micros, OriginMicros, WavSampleRate); }

    void WriteUntil(int64_t micros) {
        const int64_t end = SampleAt(micros);
        const StampToSample toSample = [this](int64_t stamp) { return SampleAt(stamp); };
        while (Renderer.NextSample < end) {
            const int64_t chunkEnd = std::min(end, Renderer.NextSample + ChunkSamples);
            const int64_t count = RenderPendingChanges(Renderer, Pending, toSample, chunkEnd, Chunk.data());
            // After a failed write (a full disk, the file-size limit) the recording stops there and
            // the program goes on; the reason is told when it ends.
            if (FailureReason.empty() && sf_writef_short(File, Chunk.data(), count) != count) {
                FailureReason = "sound: the recording to \"" + PrintableText(Path) + "\" stopped: " + ReasonOf(File);
            }
        }
    }

    void Run() {
        for (;;) {
            Queue.TakeAll(Pending);
            if (Queue.Stopped()) return;
            const int64_t now = MonotonicMicros();
            WriteUntil(now - WavLatencyMicros);
            if (Renderer.Divisor == 0 && Pending.empty()) {
                Queue.Wait();
            } else {
                int64_t wake = now + WriteIntervalMicros;
                if (Renderer.Divisor == 0) wake = std::max(now, Pending.front().AtMicros + WavLatencyMicros);
                Queue.Wait(wake);
            }
        }
    }

    SNDFILE* File;
    const std::string Path;
    const int64_t OriginMicros;
    ChangeQueue Queue;
    // The writer thread's own, and Finish's once the thread has ended.
    SquareRenderer Renderer;
    std::deque<SpeakerChange> Pending;
    std::vector<int16_t> Chunk;
    std::string FailureReason;  // the writer's, then Finish's
    bool Finished = false;  // the program's thread only
    std::thread Writer;
};

// A recording replaces only a WAV file, an empty one or none: FILE may name a song by mistake.
bool MayBeReplaced(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return true;  // missing, or sf_open will say why it cannot be written
    struct stat info {};
    char header[12] = {};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const bool wave = regular && read(fd, header, sizeof header) == static_cast<ssize_t>(sizeof header) &&
                      (std::memcmp(header, "RIFF", 4) == 0 || std::memcmp(header, "RF64", 4) == 0) &&
                      std::memcmp(header + 8, "WAVE", 4) == 0;
    close(fd);
    return !regular || info.st_size == 0 || wave;
}

}  // namespace

std::unique_ptr<SoundOutput> OpenWavOutput(const std::string& path, std::string& problem) {
    if (!MayBeReplaced(path)) {
        problem = "not a WAV file, left as it was";
        return nullptr;
    }
    SF_INFO format{};
    format.samplerate = WavSampleRate;
    format.channels = 1;
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &format);
    if (file == nullptr) {
        problem = ReasonOf(nullptr);
        return nullptr;
    }
    // The header follows every write, and is complete before the first, so even a process that dies
    // unannounced leaves a file that opens.
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    return std::make_unique<WavOutput>(file, path, MonotonicMicros());
}
