#include "platform/sound/pcspkr_output.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/sound/change_queue.h"
#include "platform/sound/device_clock.h"
#include "platform/sound/pcspkr_device.h"
#include "platform/host/host.h"
#include "platform/host/printable_text.h"

namespace {

// The kernel's timer rate, from which it takes the console tone's divisor.
constexpr uint32_t KernelTimerHz = 1193182;
// A stop waits at most this long for the changes before it to be made.
constexpr int64_t LongestSettleMicros = 1000000;

// What the crash handler needs to silence the speaker, set up beforehand.
std::atomic<int> CrashSilenceFd{-1};
std::atomic<bool> CrashSilenceByConsole{false};

bool WriteToneEvent(int fd, uint16_t hz) {
    input_event event{};
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = hz;
    return write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

bool SoundConsoleTone(int fd, uint16_t hz) {
    return ioctl(fd, KIOCSOUND, hz == 0 ? 0UL : static_cast<unsigned long>(KernelTimerHz / hz)) == 0;
}

bool SoundOn(int fd, bool console, uint16_t hz) { return console ? SoundConsoleTone(fd, hz) : WriteToneEvent(fd, hz); }

// Tones as EV_SND/SND_TONE events on the speaker's input event device (or a FIFO of the tests), or
// as the console's tone (KIOCSOUND), which its owner may sound: it drives the same speaker.
class DevicePort : public SpeakerPort {
public:
    DevicePort(int fd, bool console) : Fd(fd), Console(console) {
        CrashSilenceByConsole = console;
        CrashSilenceFd = fd;
    }
    ~DevicePort() override {
        CrashSilenceFd = -1;
        close(Fd);
    }
    bool Sound(uint16_t hz, std::string& problem) override {
        if (SoundOn(Fd, Console, hz)) return true;
        problem = errno == EAGAIN ? "it takes no more events" : std::strerror(errno);
        return false;
    }

private:
    const int Fd;
    const bool Console;
};

// Where permitted, the writer runs ahead of ordinary threads, so a busy machine does not delay it.
void RaiseWriterPriority() {
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
}

void SleepUntilMicros(int64_t micros) {
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(micros / 1000000);
    deadline.tv_nsec = static_cast<long>(micros % 1000000) * 1000;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

class PcSpeakerOutput : public SoundOutput {
public:
    PcSpeakerOutput(std::unique_ptr<SpeakerPort> port, std::string name)
        : Port(std::move(port)), Name(std::move(name)) {
        Writer = std::thread([this] { Run(); });
    }
    ~PcSpeakerOutput() override { Finish(); }

    void Change(const SpeakerChange& change) override {
        if (Finished || Failed.load()) return;
        {
            std::lock_guard<std::mutex> guard(MadeLock);
            ++Given;
        }
        Queue.Push(change);
    }

    void Settle() override {
        if (Finished) return;
        std::unique_lock<std::mutex> guard(MadeLock);
        const std::chrono::steady_clock::time_point limit{
            std::chrono::microseconds(MonotonicMicros() + LongestSettleMicros)};
        MadeSignal.wait_until(guard, limit, [this] { return Made == Given || Failed.load(); });
    }

    void Finish() override {
        if (Finished) return;
        Finished = true;
        Queue.Stop();
        Writer.join();
        Port.reset();
    }

    std::string Failure() const override { return FailureReason; }

    int64_t LeadMicros() const override { return PcSpeakerLeadMicros; }

private:
    void Run() {
        // A FIFO whose reader has gone fails the write instead of ending the process.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        RaiseWriterPriority();
        // A speaker left sounding by a program that was killed falls silent.
        Sound(0);
        for (;;) {
            Queue.TakeAll(Pending);
            if (Queue.Stopped()) break;
            if (Pending.empty()) {
                Queue.Wait();
                continue;
            }
            const int64_t due = Pending.front().AtMicros;
            if (MonotonicMicros() < due) {
                Queue.Wait(due);
                continue;
            }
            MakeFront();
        }
        // What is due by the end is made in time; then the speaker falls silent.
        const int64_t end = Queue.FinishMicros(MonotonicMicros());
        while (!Pending.empty() && Pending.front().AtMicros <= end) {
            SleepUntilMicros(Pending.front().AtMicros);
            MakeFront();
        }
        Sound(0);
    }

    void MakeFront() {
        Sound(ToneHzOf(Pending.front()));
        Pending.pop_front();
        {
            std::lock_guard<std::mutex> guard(MadeLock);
            ++Made;
        }
        MadeSignal.notify_all();
    }

    // After a failure only silence is tried, on each way out.
    void Sound(uint16_t hz) {
        if (Failed.load() && hz != 0) return;
        std::string problem;
        if (Port->Sound(hz, problem) || Failed.load()) return;
        FailureReason = "sound: the PC speaker \"" + PrintableText(Name) + "\" stopped: " + problem;
        Failed = true;
        MadeSignal.notify_all();
        Port->Sound(0, problem);
    }

    std::unique_ptr<SpeakerPort> Port;
    const std::string Name;
    ChangeQueue Queue;
    std::atomic<bool> Failed{false};
    std::mutex MadeLock;
    std::condition_variable MadeSignal;
    uint64_t Given = 0;  // changes pushed and made, under MadeLock
    uint64_t Made = 0;
    bool Finished = false;  // the program's thread only
    // The writer thread's own, and Finish's once the thread has ended.
    std::deque<SpeakerChange> Pending;
    std::string FailureReason;
    std::thread Writer;
};

}  // namespace

uint16_t ToneHzOf(const SpeakerChange& change) {
    if (change.Divisor == 0) return 0;
    if (change.RequestedHz != 0) return change.RequestedHz;
    return static_cast<uint16_t>((TimerClockHz + change.Divisor / 2) / change.Divisor);
}

std::unique_ptr<SoundOutput> MakePcSpeakerOutput(std::unique_ptr<SpeakerPort> port, const std::string& name) {
    return std::make_unique<PcSpeakerOutput>(std::move(port), name);
}

std::unique_ptr<SoundOutput> OpenPcSpeakerOutput(const std::string& device, std::string& problem) {
    PcSpeakerFacts facts = FindPcSpeakerFacts(device);
    const PcSpeakerRoute route = ChoosePcSpeakerRoute(facts);
    if (route.How == PcSpeakerRoute::Way::EventDevice) {
        return MakePcSpeakerOutput(std::make_unique<DevicePort>(facts.Fd, false), route.Device);
    }
    if (facts.Fd >= 0) close(facts.Fd);
    if (route.How == PcSpeakerRoute::Way::ConsoleTone) {
        const int console = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (console >= 0) return MakePcSpeakerOutput(std::make_unique<DevicePort>(console, true), "/dev/tty");
        problem = std::string("cannot open the virtual console for its tone: ") + std::strerror(errno);
        return nullptr;
    }
    problem = route.Problem;
    return nullptr;
}

void SilencePcSpeakerAfterCrash() {
    const int fd = CrashSilenceFd.load();
    if (fd < 0) return;
    SoundOn(fd, CrashSilenceByConsole.load(), 0);
}
