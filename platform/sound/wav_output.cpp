#include "platform/sound/wav_output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sound/change_queue.h"
#include "platform/sound/device_clock.h"
#include "platform/host/printable_text.h"
#include "platform/sound/square_renderer.h"
#include "platform/sound/wav_file.h"

namespace {

// While a tone sounds the file grows this often; in silence the writer sleeps until a change.
constexpr int64_t WriteIntervalMicros = 50000;
constexpr int64_t ChunkSamples = 4800;

std::string Seconds(int64_t samples) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(samples) / WavSampleRate);
    return text;
}

class WavOutput : public SoundOutput {
public:
    WavOutput(int fd, WavFileWriter file, std::string path, int64_t originMicros)
        : Fd(fd), File(file), Path(std::move(path)), OriginMicros(originMicros) {
        InitSquareRenderer(Renderer, WavSampleRate);
        Chunk.resize(ChunkSamples);
        Writer = std::thread([this] { Run(); });
    }
    ~WavOutput() override { Finish(); }

    void Change(const SpeakerChange& change) override {
        if (!Finished) Queue.Push(change);
    }

    void CutAt(int64_t micros) override { Cut = micros; }

    void Finish() override {
        if (Finished) return;
        Finished = true;
        Queue.Stop();
        Writer.join();
        Queue.TakeAll(Pending);
        WriteUntil(Cut ? *Cut : Queue.FinishMicros(MonotonicMicros()));
        // The recording is complete once it is on the disk: what the disk still refuses is told too.
        int error = fsync(Fd) == 0 ? 0 : errno;
        if (close(Fd) != 0 && error == 0) error = errno;
        if (error != 0 && FailureReason.empty()) NotOnDisk(error);
    }

    std::string Failure() const override { return FailureReason; }

private:
    int64_t SampleAt(int64_t micros) const { return SampleAtMicros(micros, OriginMicros, WavSampleRate); }

    // After a failed write (a full disk, the file-size limit) the recording stops there and the
    // program goes on; the reason is told when it ends. The file keeps what was recorded before.
    void Stop(int error) {
        File.Salvage();
        FailureReason = "sound: the recording to \"" + PrintableText(Path) + "\" stopped: " + std::strerror(error) +
                        "; it holds the first " + Seconds(File.SamplesInHeader());
    }

    void NotOnDisk(int error) {
        FailureReason = "sound: the recording to \"" + PrintableText(Path) + "\" may not be whole on the disk: " +
                        std::strerror(error);
    }

    void WriteUntil(int64_t micros) {
        const int64_t end = SampleAt(micros);
        const StampToSample toSample = [this](int64_t stamp) { return SampleAt(stamp); };
        while (Renderer.NextSample < end) {
            const int64_t chunkEnd = std::min(end, Renderer.NextSample + ChunkSamples);
            const int64_t count = RenderPendingChanges(Renderer, Pending, toSample, chunkEnd, Chunk.data());
            if (!FailureReason.empty()) continue;
            // The header follows every write, so the file opens at any moment, even after a kill.
            int error = File.Append({Chunk.data(), static_cast<std::size_t>(count)});
            if (error == 0) error = File.UpdateHeader();
            if (error != 0) Stop(error);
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

    const int Fd;  // ours alone: the recording's lock is held on it
    WavFileWriter File;
    const std::string Path;
    const int64_t OriginMicros;
    ChangeQueue Queue;
    // The writer thread's own, and Finish's once the thread has ended.
    SquareRenderer Renderer;
    std::deque<SpeakerChange> Pending;
    std::vector<int16_t> Chunk;
    std::string FailureReason;  // the writer's, then Finish's
    bool Finished = false;      // the program's thread only
    std::optional<int64_t> Cut;  // the program's thread only
    std::thread Writer;
};

// What a FILE that is not a regular file is, as the refusal says it.
std::string NotAFile(mode_t mode) {
    const char* kind = S_ISDIR(mode)                   ? "a directory"
                       : S_ISFIFO(mode)                ? "a FIFO"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                       : S_ISSOCK(mode)                ? "a socket"
                                                       : "something else";
    return std::string("not a file but ") + kind + "; left as it is";
}

// Why the file open on fd may not take a recording; empty when it may: an empty file or a WAV
// file (FILE may name a song by mistake) that no other recording holds. The lock taken here is
// the recording's while fd stays open.
std::string RefusalOfOpenFile(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return std::strerror(errno);
    if (!S_ISREG(info.st_mode)) return NotAFile(info.st_mode);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? "another recording is being made into it; left as it is" : std::strerror(errno);
    if (info.st_size == 0) return {};
    char header[12] = {};
    const bool wave = pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
                      (std::memcmp(header, "RIFF", 4) == 0 || std::memcmp(header, "RF64", 4) == 0) &&
                      std::memcmp(header + 8, "WAVE", 4) == 0;
    return wave ? std::string() : "not a WAV file, left as it was";
}

// The existing file at path opened to be examined (and, with forWriting, written), never
// blocking and never opening what is not a regular file; -1 with the reason when it cannot be.
int OpenExisting(const std::string& path, const struct stat& info, bool forWriting, std::string& problem) {
    if (!S_ISREG(info.st_mode)) {
        problem = NotAFile(info.st_mode);
        return -1;
    }
    const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = open(path.c_str(), (forWriting ? O_RDWR : O_RDONLY) | flags);
    if (fd >= 0) return fd;
    const int error = errno;
    const bool readable = error != EACCES || access(path.c_str(), R_OK) == 0;
    problem = readable ? std::strerror(error) : "cannot be read to tell whether it is a WAV file; left as it is";
    return -1;
}

}  // namespace

std::string WavRecordingRefusal(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return std::strerror(errno);
        std::filesystem::path directory = std::filesystem::path(path).parent_path();
        if (directory.empty()) directory = ".";
        return access(directory.c_str(), W_OK | X_OK) == 0 ? std::string() : std::strerror(errno);
    }
    std::string problem;
    const int fd = OpenExisting(path, info, false, problem);
    if (fd < 0) return problem;
    problem = RefusalOfOpenFile(fd);
    close(fd);
    if (problem.empty() && access(path.c_str(), W_OK) != 0) problem = std::strerror(errno);
    return problem;
}

std::unique_ptr<SoundOutput> OpenWavOutput(const std::string& path, std::string& problem) {
    problem.clear();
    int fd = -1;
    bool created = false;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        fd = OpenExisting(path, info, true, problem);
        if (fd >= 0) problem = RefusalOfOpenFile(fd);
    } else if (errno != ENOENT) {
        problem = std::strerror(errno);
    } else {
        // Through a link to a missing file too; one made meanwhile is examined as any other.
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        created = fd >= 0;
        problem = fd < 0 ? std::strerror(errno) : RefusalOfOpenFile(fd);
    }
    if (!problem.empty()) {
        if (fd >= 0) close(fd);
        return nullptr;
    }
    // The header is complete before the first sample, so even a process that dies unannounced
    // leaves a file that opens; one that cannot be written leaves no recording behind.
    WavFileWriter file;
    int error = ftruncate(fd, 0) == 0 ? 0 : errno;
    if (error == 0) error = file.Begin(fd, WavSampleRate);
    if (error != 0) {
        if (created) {
            unlink(path.c_str());
        } else {
            [[maybe_unused]] const int emptied = ftruncate(fd, 0);
        }
        close(fd);
        problem = std::string(std::strerror(error)) + "; nothing is recorded";
        return nullptr;
    }
    return std::make_unique<WavOutput>(fd, file, path, MonotonicMicros());
}
