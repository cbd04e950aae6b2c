// Where the PC speaker's sound goes: the ALSA device, the real PC speaker, a WAV file, the user's
// terminal, a listener's terminal (mld listen) or nowhere, as MELODIUM_SOUND says.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/host/host.h"
#include "platform/sound/terminal_tones.h"

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Every speaker change, in order, from the program's thread. Stamps are program time on the
    // host clock (CLOCK_MONOTONIC, microseconds): the computed deadline of the change.
    virtual void Change(const SpeakerChange& change) = 0;
    // Returns once the changes given so far are made (a second at most). The host calls it before
    // the process stops, for a speaker that would otherwise keep its tone through the stop.
    virtual void Settle() {}
    // How long before its stamp a song's change should be made: an output that renders ahead of
    // the clock takes a change made later only by moving it (and what follows) later.
    virtual int64_t LeadMicros() const { return 0; }
    // The tones the song will play (Hz), before its first change: an output that must move them into its range chooses how from all of them.
    virtual void ExpectTones(std::span<const double> hz) { static_cast<void>(hz); }
    // On a way out that cuts the sound (a signal ends the program), before Finish: the moment of the
    // cut on the host clock, which a recording ends at rather than at the moment Finish comes, and
    // after which a device sounds nothing of what it was given ahead.
    virtual void CutAt(int64_t micros) { static_cast<void>(micros); }
    // Plays out what is due, completes the file or releases the device. Called once on every exit
    // path (never from a signal handler); the output is unusable afterwards.
    virtual void Finish() = 0;
    // After Finish: why the output stopped before the end (a recording that could not go on), for
    // stderr; empty when it did not.
    virtual std::string Failure() const { return {}; }
};

// How soon a change must be heard. Keys: a key's tone sounds at once (the piano's latency). Songs:
// nothing answers a key and every change comes the output's lead ahead, so the ALSA output runs
// periods ten times as long, and the program and a sound server wake that much less.
enum class SoundLatency { Keys, Songs };

// Hands one whole sequence to the program's own terminal, from the output's thread; false when it
// takes no more.
using TerminalSequenceWriter = std::function<bool(std::string_view sequence)>;

// The program's own terminal as a host that owns it hands it to the terminal outputs: how to write
// to it (empty: they open /dev/tty) and the DECPS notes it said it plays.
struct OwnTerminal {
    TerminalSequenceWriter Writer;
    DecpsRange Decps = StandardDecps;
};

// setting: the value of MELODIUM_SOUND (nullptr or empty: ALSA's default device, or else the PC
// speaker). When the output cannot be had, returns a silent output and sets problem to a one-line
// reason for stderr. latency: how soon a change must be heard.
std::unique_ptr<SoundOutput> OpenSoundOutput(const char* setting, std::string& problem,
                                             const OwnTerminal& ownTerminal = {},
                                             SoundLatency latency = SoundLatency::Keys);

enum class SoundKind { Alsa, PcSpeaker, Wav, TerminalDecps, TerminalAnsi, Listener, None };

// A value MELODIUM_SOUND takes. The forms are one table: ParseSoundSetting reads it, and the
// message for a value it does not take and the programs' help are made from it.
struct SoundOutputForm {
    std::string_view Form;         // as written; with Names, after the last ':' the name of what the value gives
    std::string_view Description;  // one line for --help
    SoundKind Kind;
    std::string_view Target;  // a form without ':': what it uses ("default"; empty: found)
    std::string_view Names;   // a form taking a value: what the value names, for the message
};
std::span<const SoundOutputForm> SoundOutputForms();
// What an unset (or empty) MELODIUM_SOUND gives.
constexpr std::string_view UnsetSoundOutput = "ALSA's \"default\" device, or the PC speaker without one";
// The forms joined: (", ", " or ") gives "alsa, alsa:PCM, ... or none".
std::string SoundOutputNames(std::string_view separator, std::string_view lastSeparator);
// For a program's help: "MELODIUM_SOUND (alsa, alsa:PCM, ..., none)".
std::string SoundSettingHelp();

// What a value of MELODIUM_SOUND asks for.
struct SoundSetting {
    SoundKind Kind = SoundKind::None;
    std::string Target;    // the ALSA device, the speaker's device (empty: found), the file, the terminal
                           // (empty: the program's own; "@me": every one where the user is logged in),
                           // the listener's socket
    bool Default = false;  // no value: ALSA, and the PC speaker when ALSA cannot be had
    std::string Problem;   // a value that names nothing usable: why (Kind is None)
};
SoundSetting ParseSoundSetting(const char* setting);

// Whether an output of that kind could be used here, without sounding or writing anything.
struct SoundCheck {
    bool Usable = false;
    std::string Device;   // what it would use: the ALSA device, the speaker's device, the file
    std::string Problem;  // why not, in words a user can act on
};
SoundCheck CheckSoundOutput(SoundKind kind, const std::string& target);

// Async-signal-safe: silences what would keep sounding after the process (the PC speaker), for a
// crash.
void SilenceSoundAfterCrash();
