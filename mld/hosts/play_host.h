// mld's machine for playing in real time: program time and the speaker on the clock the terminal
// host keeps too (real_time_clock), nothing shown and no input. A plain command: it changes no
// terminal mode and needs no terminal.
//
// Signals arrive through the signal pipe and are taken while the host sleeps: a signal that ends
// the process silences the speaker at once, finishes the sound output and dies of the signal; a
// SIGTSTP silences it while stopped, and after the continue the tone that was sounding goes on and
// every later stamp is shifted by the stop, so the song keeps its rhythm. A crash silences the
// speaker from its handler and dies of its signal (crash_silence).
//
// What may end the play before the songs do (a page's end) is waited on beside the signals, so
// nothing looks more often than it needs: the sleep that meets it silences the speaker from the
// moment it was met and throws PlayEnded.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "mld/hosts/screenless_host.h"
#include "platform/realtime/real_time_clock.h"
#include "platform/sound/sound_output.h"

// What ends the play early. Moments are on the host clock; RealTimeClock::Forever is none.
class PlayEnding {
public:
    virtual ~PlayEnding() = default;
    // The descriptors to wait on, their events set; the wait sets their revents.
    virtual std::span<pollfd> Watched() = 0;
    // The end at the latest: a song's change due at or after it is never made.
    virtual int64_t LastMoment() const = 0;
    // When to look again though no descriptor is ready.
    virtual int64_t NextLook() const = 0;
    // After a wait: the moment the play ended, when it has.
    virtual std::optional<int64_t> EndsAt(int64_t nowMicros) = 0;
    // Around a stop of the process (SIGTSTP): before it, and once continued (after SIGCONT too).
    virtual void BeforeStop() {}
    virtual void Continued() {}
};

// Thrown out of the host's sleep when its ending is met.
struct PlayEnded {};

class PlayHost : public ScreenlessHost {
public:
    // beforeDying: runs when a signal ends the process, after the sound is finished, with the
    // output's failure (empty when none).
    PlayHost(std::unique_ptr<SoundOutput> sound, std::function<void(const std::string& failure)> beforeDying);
    ~PlayHost() override;
    PlayHost(const PlayHost&) = delete;
    PlayHost& operator=(const PlayHost&) = delete;

    // Takes the signals that came since the last wait, then plays out the sound and closes the
    // output; returns its failure, empty when none.
    std::string Finish();
    // From now on the sleeps end the play when ending says so (nullptr: only the songs end it).
    void EndWith(PlayEnding* ending) { Ending = ending; }

    // Host
    int64_t NowMicros() override;
    void SleepUntil(int64_t deadlineMicros) override;
    void Speaker(const SpeakerChange& change) override;

private:
    // Waits until the deadline (0: not at all) or a signal, and acts on the signals that came.
    void Attend(int64_t deadlineMicros);
    void HandleSignal(int signal);
    // Silent from that moment on; throws PlayEnded.
    [[noreturn]] void EndPlay(int64_t atMicros);

    RealTimeClock Clock;  // program time, standing still while the process is stopped, and the sound
    std::function<void(const std::string&)> BeforeDying;
    PlayEnding* Ending = nullptr;
};
