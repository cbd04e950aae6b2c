// mld's machine for playing in real time: the system's clock less the time the process spent
// stopped, the speaker to a sound output, nothing shown and no input. A plain command: it changes no
// terminal mode and needs no terminal.
//
// Signals arrive through the signal pipe and are taken while the host sleeps: a signal that ends
// the process silences the speaker at once, finishes the sound output and dies of the signal; a
// SIGTSTP silences it while stopped, and after the continue the tone that was sounding goes on and
// every later stamp is shifted by the stop, so the song keeps its rhythm.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mld/hosts/screenless_host.h"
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
    void Suspend();
    // Silent from now on, or from the latest change when it lies ahead.
    int64_t Silence();

    std::unique_ptr<SoundOutput> Sound;
    std::function<void(const std::string&)> BeforeDying;
    bool Finished = false;
    int64_t StoppedMicros = 0;
    uint16_t SoundingDivisor = 0;
    int64_t LatestStamp = 0;        // system clock
    int64_t WaitingUntil = 0;       // the deadline of the wait in progress (host clock); 0: none
};
