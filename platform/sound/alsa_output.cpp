#include "platform/sound/alsa_output.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <deque>
#include <thread>
#include <vector>

#include "platform/sound/change_queue.h"
#include "platform/sound/device_clock.h"
#include "platform/sound/square_renderer.h"

namespace {

constexpr unsigned RequestedRate = 48000;

// The device's periods and buffer, and how often the writer wakes to top it up; after each write
// the buffer is full but for one tick (a server behind the plugin starves on a half-empty buffer),
// and never fuller than twice the buffer asked for (a device may grant more).
struct DeviceTiming {
    unsigned PeriodMicros;
    unsigned BufferMicros;
    int64_t TickMicros;
};
// A key's tone: small periods and a capped buffer (through the sound servers' plugins an uncapped
// buffer means seconds of latency).
constexpr DeviceTiming KeyTiming{5000, 20000, 5000};
// Songs alone: periods ten times as long, which a sound server runs at its largest cycle, so the
// writer, the plugin's thread and the server wake about as seldom as for a plain player.
constexpr DeviceTiming SongTiming{50000, 200000, 50000};

// A song's changes are made ahead of their stamps by the fill (what the writer renders ahead of the
// clock) and this much more, so a program thread that wakes this late is still in time.
constexpr int64_t LateWakeMicros = 15000;
// With nothing to play for this long the device is stopped, so a silent program wakes nothing.
constexpr int64_t IdleStopMicros = 500000;

// The library prints its complaints on stderr, which would land on the program's screen.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

struct DeviceSetup {
    int64_t TickMicros = KeyTiming.TickMicros;
    unsigned Rate = RequestedRate;
    int64_t BufferFrames = 0;
    int64_t FillFrames = 0;
};

int64_t FramesOf(int64_t micros, unsigned rate) { return micros * rate / 1000000; }

bool ConfigureDevice(snd_pcm_t* pcm, const DeviceTiming& timing, DeviceSetup& setup, std::string& problem) {
    auto fail = [&](const char* what, int error) {
        problem = std::string(what) + ": " + snd_strerror(error);
        return false;
    };
    snd_pcm_hw_params_t* hardware = nullptr;
    snd_pcm_hw_params_alloca(&hardware);
    int error = snd_pcm_hw_params_any(pcm, hardware);
    if (error < 0) return fail("no playback configuration", error);
    snd_pcm_hw_params_set_rate_resample(pcm, hardware, 1);
    if ((error = snd_pcm_hw_params_set_access(pcm, hardware, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return fail("no interleaved access", error);
    if ((error = snd_pcm_hw_params_set_format(pcm, hardware, SND_PCM_FORMAT_S16)) < 0)
        return fail("no 16-bit samples", error);
    if ((error = snd_pcm_hw_params_set_channels(pcm, hardware, 1)) < 0) return fail("no mono playback", error);
    unsigned rate = RequestedRate;
    if ((error = snd_pcm_hw_params_set_rate_near(pcm, hardware, &rate, nullptr)) < 0)
        return fail("no usable sample rate", error);
    // The device may insist on other sizes; what it grants is read back below.
    unsigned periodMicros = timing.PeriodMicros;
    unsigned bufferMicros = timing.BufferMicros;
    snd_pcm_hw_params_set_period_time_near(pcm, hardware, &periodMicros, nullptr);
    snd_pcm_hw_params_set_buffer_time_near(pcm, hardware, &bufferMicros, nullptr);
    if ((error = snd_pcm_hw_params(pcm, hardware)) < 0) return fail("cannot set up playback", error);

    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_uframes_t periodFrames = 0;
    snd_pcm_hw_params_get_buffer_size(hardware, &bufferFrames);
    snd_pcm_hw_params_get_period_size(hardware, &periodFrames, nullptr);
    snd_pcm_hw_params_get_rate(hardware, &rate, nullptr);
    setup.Rate = rate;
    setup.BufferFrames = static_cast<int64_t>(bufferFrames);
    // Never less than the device runs dry on between two top-ups when its position moves by whole
    // periods; a buffer too small for that is filled to the brim.
    const int64_t period = static_cast<int64_t>(periodFrames);
    setup.TickMicros = timing.TickMicros;
    const int64_t tick = FramesOf(timing.TickMicros, rate);
    setup.FillFrames = std::min(setup.BufferFrames - tick, FramesOf(2 * int64_t{timing.BufferMicros}, rate));
    setup.FillFrames = std::min(std::max(setup.FillFrames, period + 2 * tick), setup.BufferFrames);

    snd_pcm_sw_params_t* software = nullptr;
    snd_pcm_sw_params_alloca(&software);
    if ((error = snd_pcm_sw_params_current(pcm, software)) < 0) return fail("no software parameters", error);
    snd_pcm_sw_params_set_start_threshold(pcm, software, static_cast<snd_pcm_uframes_t>(setup.FillFrames));
    snd_pcm_sw_params_set_stop_threshold(pcm, software, bufferFrames);
    snd_pcm_sw_params_set_avail_min(pcm, software, periodFrames);
    if ((error = snd_pcm_sw_params(pcm, software)) < 0) return fail("cannot set up playback", error);
    return true;
}

// Configuring the device, and recovering it from an underrun, leave it prepared: a sound server's
// plugin then streams silence, waking the server and the program many times a second. Only a stop
// after a start ends that stream; a device already stopped is left alone.
void StopDevice(snd_pcm_t* pcm) {
    if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm);
    snd_pcm_drop(pcm);
}

void SleepUntilMicros(int64_t micros) {
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(micros / 1000000);
    deadline.tv_nsec = static_cast<long>(micros % 1000000) * 1000;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

// Where permitted, the writer runs ahead of ordinary threads so a busy machine does not starve the
// device; otherwise the fill and the slack have to cover its wake-up delays.
void RaiseWriterPriority() {
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
}

struct Onset {
    bool Found = false;
    int64_t Frame = 0;
    int64_t Stamp = 0;
};

class AlsaDeviceOutput : public AlsaOutput {
public:
    AlsaDeviceOutput(snd_pcm_t* pcm, const DeviceSetup& setup) : Pcm(pcm), Setup(setup) {
        InitSquareRenderer(Renderer, static_cast<int>(setup.Rate));
        InitDeviceClock(Clock, setup.Rate, static_cast<double>(setup.FillFrames));
        Frames.resize(static_cast<std::size_t>(setup.BufferFrames));
        Writer = std::thread([this] { Run(); });
    }
    ~AlsaDeviceOutput() override { Finish(); }

    void Change(const SpeakerChange& change) override {
        if (!Finished && !Failed.load()) Queue.Push(change);
    }

    int64_t LastOnsetLatencyMicros() override { return OnsetLatency.load(); }

    int64_t LeadMicros() const override { return FillMicros() + LateWakeMicros; }

    void CutAt(int64_t micros) override { Cut = micros; }

    void Finish() override {
        if (Finished) return;
        Finished = true;
        Queue.Stop();
        Writer.join();
        if (Streaming && !Failed.load()) PlayOut();
        snd_pcm_close(Pcm);
    }

private:
    StampToSample ToFrame() const {
        return [this](int64_t micros) { return DeviceFrameAt(Clock, micros); };
    }

    void Run() {
        RaiseWriterPriority();
        int64_t nextTick = 0;
        while (!Queue.Stopped()) {
            Queue.TakeAll(Pending);
            if (!Streaming) {
                if (Renderer.Divisor == 0 && Pending.empty()) {
                    StopDevice(Pcm);
                    Queue.Wait();
                    continue;
                }
                if (!StartStream()) {
                    if (Failed.load()) break;
                    SleepUntilMicros(MonotonicMicros() + Setup.TickMicros);  // try again a tick later
                    continue;
                }
                nextTick = MonotonicMicros() + Setup.TickMicros;
                continue;
            }
            // A change arriving late, for a frame already written, wakes the writer at once and goes
            // out without waiting a tick; one made ahead waits for the tick.
            Queue.Wait(nextTick, static_cast<int64_t>(DeviceMicrosAt(Clock, Renderer.NextSample)));
            Queue.TakeAll(Pending);
            const int64_t now = MonotonicMicros();
            if (now >= nextTick) nextTick = std::max(nextTick + Setup.TickMicros, now + 1);
            if (!WriteDue(now)) {
                if (Failed.load()) break;
                Streaming = false;  // an underrun: start afresh
                continue;
            }
            if (Renderer.Divisor != 0 || !Pending.empty()) {
                LastSound = now;
            } else if (now - LastSound >= IdleStopMicros) {
                StopDevice(Pcm);
                Streaming = false;
            }
        }
    }

    int64_t FillMicros() const { return Setup.FillFrames * 1000000 / Setup.Rate; }

    // The device's first frame sounds at once. A change made after a wait for input (its stamp past)
    // starts on that frame; a song's change, made ahead of its stamp, keeps the latency the stream
    // had before, so the song's rhythm goes on across the stop.
    bool StartStream() {
        if (snd_pcm_state(Pcm) != SND_PCM_STATE_PREPARED && snd_pcm_prepare(Pcm) < 0) {
            Failed = true;
            return false;
        }
        const int64_t now = MonotonicMicros();
        if (!Pending.empty() && Pending.front().AtMicros <= now) {
            LatencyMicros = std::min(now - Pending.front().AtMicros, FillMicros());
        }
        AnchorDeviceClock(Clock, Renderer.NextSample, now - LatencyMicros);
        LastTrack = now;
        LastSound = now;
        Streaming = true;
        if (!WriteDue(now)) {
            Streaming = false;
            return false;
        }
        // The first write may fall a frame short of the start threshold (the learned rate): a
        // tick's wait for the rest would delay the tone by as much.
        if (snd_pcm_state(Pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(Pcm);
        return true;
    }

    // A tone whose frame has already been written (made after a wait for input while the device
    // still streamed) moves every later frame by its lateness, so it starts on the next frame
    // written and what follows keeps its rhythm. Beyond a fill and a tick (the program thread was
    // held up) it takes effect at once instead, as a late silence always does: the frames stay
    // where they were, so a silence made at a signal ends the sound where it was stamped.
    void AbsorbLateChange() {
        if (Pending.empty() || Pending.front().Divisor == 0) return;
        const int64_t stamp = Pending.front().AtMicros;
        if (DeviceFrameAt(Clock, stamp) >= Renderer.NextSample) return;
        const int64_t lateness = static_cast<int64_t>(DeviceMicrosAt(Clock, Renderer.NextSample)) - stamp;
        if (LatencyMicros + lateness > FillMicros() + Setup.TickMicros) return;
        LatencyMicros += lateness;
        MoveDeviceClock(Clock, Renderer.NextSample, stamp);
    }

    // Renders ahead of the clock by the fill less the latency, so the device holds the fill; false
    // after an underrun or a failure of the device.
    bool WriteDue(int64_t now) {
        const snd_pcm_sframes_t avail = snd_pcm_avail(Pcm);
        if (avail < 0) return Recover(static_cast<int>(avail));
        // Changes made while the stream started (a song's first ones come together) belong in the
        // frames about to be written.
        Queue.TakeAll(Pending);
        AbsorbLateChange();
        const int64_t due = DeviceFrameAt(Clock, now + FillMicros() - LatencyMicros) - Renderer.NextSample;
        const int64_t count = std::min<int64_t>(due, avail);
        if (count <= 0) return true;
        const int64_t end = Renderer.NextSample + count;
        const Onset onset = FindOnset(end);
        RenderPendingChanges(Renderer, Pending, ToFrame(), end, Frames.data());
        const snd_pcm_sframes_t written =
            snd_pcm_writei(Pcm, Frames.data(), static_cast<snd_pcm_uframes_t>(count));
        if (written < 0) return Recover(static_cast<int>(written));

        snd_pcm_sframes_t availAfter = 0;
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_avail_delay(Pcm, &availAfter, &delay) < 0) return true;
        const int64_t measured = MonotonicMicros();
        if (onset.Found) {
            // A device that took the frames at once has played the onset already.
            const int64_t framesAhead = std::max<int64_t>(0, delay - (end - onset.Frame));
            OnsetLatency = measured + framesAhead * 1000000 / Setup.Rate - onset.Stamp;
        }
        TrackDeviceFill(Clock, end, static_cast<double>(Setup.BufferFrames - availAfter),
                        static_cast<double>(measured - LastTrack) / 1e6);
        LastTrack = measured;
        return true;
    }

    // The latest tone in frames [NextSample, end) that begins after silence.
    Onset FindOnset(int64_t end) const {
        Onset onset;
        uint16_t divisor = Renderer.Divisor;
        for (const SpeakerChange& change : Pending) {
            const int64_t frame = std::max(DeviceFrameAt(Clock, change.AtMicros), Renderer.NextSample);
            if (frame >= end) break;
            if (divisor == 0 && change.Divisor != 0) onset = Onset{true, frame, change.AtMicros};
            divisor = change.Divisor;
        }
        return onset;
    }

    bool Recover(int error) {
        if (error == -EAGAIN) return true;
        if ((error == -EPIPE || error == -ESTRPIPE) && snd_pcm_recover(Pcm, error, 1) == 0) return false;
        Failed = true;  // the device is gone: the program goes on silent
        return false;
    }

    // Finish: what is due goes out (up to the cut, at a signal), and the device is stopped once it
    // has sounded that: frames written beyond it (rendered ahead of the cut) never sound.
    void PlayOut() {
        Queue.TakeAll(Pending);
        snd_pcm_nonblock(Pcm, 0);
        const int64_t end = DeviceFrameAt(Clock, std::min(Queue.FinishMicros(MonotonicMicros()), Cut));
        while (Renderer.NextSample < end) {
            const int64_t count = std::min<int64_t>(end - Renderer.NextSample, Setup.BufferFrames);
            RenderPendingChanges(Renderer, Pending, ToFrame(), Renderer.NextSample + count, Frames.data());
            const snd_pcm_sframes_t written =
                snd_pcm_writei(Pcm, Frames.data(), static_cast<snd_pcm_uframes_t>(count));
            if (written < 0 && snd_pcm_recover(Pcm, static_cast<int>(written), 1) < 0) return;
        }
        if (snd_pcm_state(Pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(Pcm);
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(Pcm, &delay) == 0) {
            const int64_t framesToEnd = std::clamp<int64_t>(delay - (Renderer.NextSample - end), 0, delay);
            SleepUntilMicros(MonotonicMicros() + framesToEnd * 1000000 / Setup.Rate);
        }
        snd_pcm_drop(Pcm);
    }

    int64_t Cut = INT64_MAX;  // a signal's moment: nothing after it sounds
    snd_pcm_t* Pcm;
    const DeviceSetup Setup;
    ChangeQueue Queue;
    std::atomic<bool> Failed{false};
    std::atomic<int64_t> OnsetLatency{-1};
    bool Finished = false;  // the program's thread only
    // The writer thread's own, and Finish's once the thread has ended.
    SquareRenderer Renderer;
    DeviceClock Clock;
    std::deque<SpeakerChange> Pending;
    std::vector<int16_t> Frames;
    bool Streaming = false;
    // Program time sounds this much later than the clock (beyond the device's own delay): how late
    // the change that started the stream came, and every late change absorbed since.
    int64_t LatencyMicros = 0;
    int64_t LastTrack = 0;
    int64_t LastSound = 0;
    std::thread Writer;
};

}  // namespace

std::unique_ptr<AlsaOutput> OpenAlsaOutput(const std::string& pcmName, std::string& problem, SoundLatency latency) {
    snd_lib_error_set_handler(QuietAlsaErrors);
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking, so a device held by another program fails at once instead of hanging.
    const int error = snd_pcm_open(&pcm, pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (error < 0) {
        problem = error == -ENOENT ? "no such device or sound card" : snd_strerror(error);
        return nullptr;
    }
    DeviceSetup setup;
    if (!ConfigureDevice(pcm, latency == SoundLatency::Songs ? SongTiming : KeyTiming, setup, problem)) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::make_unique<AlsaDeviceOutput>(pcm, setup);
}
