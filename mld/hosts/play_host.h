// mld's machine for playing in real time: program time and the speaker on the clock the terminal
// host keeps too (real_time_clock), nothing shown and no input. A plain command: it changes no
// terminal mode and needs no terminal.
//
// Signals arrive through the signal pipe and are taken while the host sleeps: a signal that ends
// the process silences the speaker at once, finishes the sound output and dies of the signal; a
// SIGTSTP silences it while stopped, and after the continue the tone that was sounding goes on and
// every later stamp is shifted by the stop, so the song keeps its rhythm. A crash silences the
// speaker from its handler and dies of its signal (crash_silence).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mld/hosts/screenless_host.h"
#include "platform/realtime/real_time_clock.h"
#include "platform/sound/sound_output.h"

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

    // Host
    int64_t NowMicros() override;
    void SleepUntil(int64_t deadlineMicros) override;
    void Speaker(const SpeakerChange& change) override;

private:
    // Waits until the deadline (0: not at all) or a signal, and acts on the signals that came.
    void Attend(int64_t deadlineMicros);
    void HandleSignal(int signal);

    RealTimeClock Clock;  // program time, standing still while the process is stopped, and the sound
    std::function<void(const std::string&)> BeforeDying;
};
