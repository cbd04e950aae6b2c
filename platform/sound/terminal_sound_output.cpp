/*
 * Turns speaker changes into sequences written to the user's terminals. The program's thread only
 * converts a change to a frequency and queues it in Stream under Mutex; a worker thread takes what
 * has come due, sends it with the mutex released, and sleeps until the next piece or a wake.
 * Finish ends a sounding tone, waits for the worker to play out the queue, and only then closes
 * the devices. The functions at the end find and open the terminals, whose descriptors the output
 * takes over.
 */
#include "platform/sound/terminal_sound_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utmpx.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/host/printable_text.h"

namespace {

// A terminal that has not taken a sequence this long has stopped reading.
constexpr int LongestWriteMillis = 1000;
// How far ahead of the clock every change is known: a song's the lead, since nothing answers a key;
// with keys nothing, since a held key's release comes when it comes, and a piece sent to a horizon
// would sound on past it.
int64_t KnownAheadMicros(SoundLatency latency) { return latency == SoundLatency::Songs ? TerminalSoundLeadMicros : 0; }

// The clock of the change stamps. Run passes such values to steady_clock, which on Linux is
// CLOCK_MONOTONIC as well.
int64_t MonotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The whole sequence, or false: a terminal that stops taking it for a second is given up.
bool WriteWhole(int fd, std::string_view bytes) {
    // One deadline for the whole sequence: progress does not renew it, so a terminal that takes a
    // few bytes now and then cannot hold the worker on and on.
    const int64_t giveUpAt = MonotonicMicros() + LongestWriteMillis * 1000;
    while (!bytes.empty()) {
        const ssize_t wrote = write(fd, bytes.data(), bytes.size());
        if (wrote > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(wrote));
            continue;
        }
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && errno != EAGAIN) return false;
        const int64_t left = giveUpAt - MonotonicMicros();
        if (left <= 0) return false;
        pollfd writable{fd, POLLOUT, 0};
        // Rounded up: with 400 microseconds left, a timeout of 0 would return at once and the loop
        // would spin. poll's result is not needed, since the next write shows whether there is
        // room.
        poll(&writable, 1, static_cast<int>(left / 1000) + 1);
    }
    return true;
}

class TerminalSoundOutput final : public SoundOutput {
public:
    TerminalSoundOutput(TerminalMusic music, TerminalSequenceWriter writer, std::vector<TerminalDevice> devices,
                        const DecpsRange& range, SoundLatency latency)
        : Range(range),
          Stream(music, KnownAheadMicros(latency), range),
          Writer(std::move(writer)),
          Devices(std::move(devices)) {
        // Started in the body, once every member that Run uses has been built.
        Worker = std::thread([this] { Run(); });
    }
    ~TerminalSoundOutput() override { Finish(); }

    void Change(const SpeakerChange& change) override {
        // Divisor 0 goes on as 0 Hz, which the stream takes as silence from that stamp.
        const double hz = change.Divisor == 0 ? 0.0 : static_cast<double>(TimerClockHz) / change.Divisor;
        {
            std::lock_guard lock(Mutex);
            Stream.Change(change.AtMicros, hz);
        }
        Wake.notify_one();
    }
    int64_t LeadMicros() const override { return TerminalSoundLeadMicros; }
    void ExpectTones(std::span<const double> hz) override {
        std::lock_guard lock(Mutex);
        // Has to come before the first tone starts; otherwise, for DECPS, the stream settles its
        // shift from that one tone.
        Stream.UseOctaveShift(DecpsOctaveShift(hz, Range));
    }

    void Finish() override {
        // The destructor calls Finish too, so a second call has to do nothing.
        if (!Worker.joinable()) return;
        {
            std::lock_guard lock(Mutex);
            // A tone still sounding ends now: nothing would ever end it.
            if (Stream.Pending()) Stream.Change(std::max(MonotonicMicros(), Stream.LatestChange()), 0);
            // Set under the mutex, so that the worker cannot find it false and then sleep through
            // the notification.
            Finishing = true;
        }
        Wake.notify_one();
        // Returns once the queued tones have come due and been sent. From here on no other thread
        // uses Devices, so they can be closed.
        Worker.join();
        for (TerminalDevice& device : Devices)
            if (device.Fd >= 0) close(device.Fd);
        Devices.clear();
    }
    std::string Failure() const override { return Dropped; }

private:
    void Run() {
        std::unique_lock lock(Mutex);
        for (;;) {
            const std::vector<std::string> due = Stream.TakeDue(MonotonicMicros());
            if (!due.empty()) {
                // Released while sending: a write may wait up to a second, which would hold up
                // Change in the program's thread, and Send locks the mutex itself to note a
                // dropped terminal.
                lock.unlock();
                for (const std::string& sequence : due) Send(sequence);
                lock.lock();
                continue;
            }
            if (Finishing && !Stream.Pending()) return;
            const std::optional<int64_t> next = Stream.NextDue();
            if (next) {
                const auto at = std::chrono::steady_clock::time_point(std::chrono::microseconds(*next));
                // An early wake does no harm: the loop asks the stream again and computes a new
                // wait.
                Wake.wait_until(lock, at);
            } else {
                Wake.wait(lock);
            }
        }
    }

    void Send(const std::string& sequence) {
        if (Writer) {
            // A writer that refuses is not called again. This sequence is lost; later ones go to
            // Devices, if there are any.
            if (!Writer(sequence)) Writer = nullptr;
            return;
        }
        for (TerminalDevice& device : Devices) {
            // A terminal that fails is closed and marked -1, so later sequences and Finish pass it
            // by while the others play on.
            if (device.Fd < 0 || WriteWhole(device.Fd, sequence)) continue;
            close(device.Fd);
            device.Fd = -1;
            std::lock_guard lock(Mutex);
            if (!Dropped.empty()) Dropped += "; ";
            Dropped += "the terminal \"" + PrintableText(device.Path) + "\" stopped reading: no sound there";
        }
    }

    std::mutex Mutex;
    std::condition_variable Wake;
    DecpsRange Range;
    TerminalToneStream Stream;
    bool Finishing = false;
    TerminalSequenceWriter Writer;
    std::vector<TerminalDevice> Devices;
    std::string Dropped;
    std::thread Worker;
};

std::string Quoted(const std::string& path) { return "\"" + PrintableText(path) + "\""; }

// The terminal at path when this user owns it and may write it; else -1 and why.
int OpenOwnTerminal(const std::string& path, bool checkOwner, std::string& why) {
    // O_NONBLOCK makes a full terminal answer EAGAIN, without which WriteWhole could not keep its
    // deadline.
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot open the terminal " + Quoted(path) + ": " + std::strerror(errno);
        return -1;
    }
    struct stat facts {};
    // Asked of the open descriptor, not of the path, so that the answers concern the very device
    // that will be written to.
    if (isatty(fd) == 0 || fstat(fd, &facts) != 0) {
        why = Quoted(path) + " is not a terminal";
    } else if (checkOwner && (facts.st_uid != getuid() || (facts.st_mode & S_IWUSR) == 0)) {
        why = "the terminal " + Quoted(path) + " is not this user's: only one's own terminals play";
    } else {
        return fd;
    }
    close(fd);
    return -1;
}

}  // namespace

std::vector<std::string> UtmpTerminalsOfUser() {
    std::vector<std::string> terminals;
    setutxent();
    while (const utmpx* entry = getutxent()) {
        if (entry->ut_type != USER_PROCESS) continue;
        // A name that fills ut_line has no terminating zero, hence the bounded length.
        const std::string line(entry->ut_line, strnlen(entry->ut_line, sizeof entry->ut_line));
        const std::string path = "/dev/" + line;
        struct stat facts {};
        // utmp names the line; the device's owner says whose it is (checked again once open).
        if (line.empty() || stat(path.c_str(), &facts) != 0 || facts.st_uid != getuid()) continue;
        terminals.push_back(path);
    }
    endutxent();
    return terminals;
}

// A problem does not mean that nothing opened: with "@me" each terminal that fails adds its
// reason, and the others are still returned.
std::vector<TerminalDevice> OpenUserTerminals(const std::string& target, std::string& problem,
                                              const LoggedInTerminals& loggedIn) {
    problem.clear();
    std::vector<TerminalDevice> devices;
    const bool everywhere = target == "@me";
    // /dev/tty is the process's own terminal whoever owns its node.
    const bool own = target.empty();
    const std::vector<std::string> paths =
        everywhere ? loggedIn() : std::vector<std::string>{own ? "/dev/tty" : target};
    for (const std::string& path : paths) {
        std::string why;
        const int fd = OpenOwnTerminal(path, !own, why);
        if (fd >= 0) {
            devices.push_back({path, fd});
        } else {
            problem += (problem.empty() ? "" : "; ") + why;
        }
    }
    if (everywhere && paths.empty()) problem = "this user is logged in on no terminal";
    return devices;
}

std::unique_ptr<SoundOutput> MakeTerminalSoundOutput(TerminalMusic music, TerminalSequenceWriter writer,
                                                     std::vector<TerminalDevice> devices, const DecpsRange& range,
                                                     SoundLatency latency) {
    return std::make_unique<TerminalSoundOutput>(music, std::move(writer), std::move(devices), range, latency);
}
