/*
 * Reports which sound outputs work here and plays a short tone on one of them. ReportSoundOutputs
 * parses the setting, probes the outputs, writes a line for each and then judges the choice the
 * setting leads to. PlayTestTone opens an output for the setting, hands it two timed changes and
 * waits on the monotonic clock until the second is due. Both return their problems through the
 * MldResult.
 */
#include "sound_report.h"

#include <time.h>

#include <cstdint>

#include "printable_text.h"
#include "sound_output.h"
#include "speaker.h"

namespace {

constexpr uint32_t TestToneHz = 440;
constexpr int64_t TestToneMicros = 500000;

// As the speaker's timer makes it (StartTone).
uint16_t DivisorOf(uint32_t hz) { return static_cast<uint16_t>(TimerClockHz / hz); }

std::string Quoted(const std::string& text) { return "\"" + PrintableText(text) + "\""; }

std::string Line(const char* what, const SoundCheck& check) {
    if (!check.Usable) return std::string(what) + ": not usable: " + check.Problem + "\n";
    return std::string(what) + ": usable" + (check.Device.empty() ? "" : ", " + Quoted(check.Device)) + "\n";
}

const char* NameOf(SoundKind kind) {
    switch (kind) {
    case SoundKind::Alsa: return "ALSA";
    case SoundKind::PcSpeaker: return "the PC speaker";
    case SoundKind::Wav: return "the WAV file";
    case SoundKind::None: break;
    }
    return "silence";
}

int64_t MonotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The deadline is absolute, so a sleep cut short by a signal goes on without lengthening the wait.
// 2500000 becomes 2 seconds and 500000000 nanoseconds.
void SleepUntil(int64_t micros) {
    const timespec deadline{static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
    }
}

}  // namespace

MldResult<std::string> ReportSoundOutputs(const char* setting) {
    MldResult<std::string> result;
    std::string& text = result.Output;
    const SoundSetting wanted = ParseSoundSetting(setting);
    // The setting's target belongs to one kind of output, so ALSA gets it only when the setting
    // asks for ALSA.
    const SoundCheck alsa = CheckSoundOutput(SoundKind::Alsa, wanted.Kind == SoundKind::Alsa ? wanted.Target : "default");
    const SoundCheck speaker =
        CheckSoundOutput(SoundKind::PcSpeaker, wanted.Kind == SoundKind::PcSpeaker ? wanted.Target : "");
    text += Line("ALSA", alsa);
    text += Line("PC speaker", speaker);
    const SoundCheck wav = wanted.Kind == SoundKind::Wav ? CheckSoundOutput(SoundKind::Wav, wanted.Target) : SoundCheck{};
    if (wanted.Kind == SoundKind::Wav) {
        text += Line("WAV", wav);
    } else {
        text += "WAV: usable with MELODIUM_SOUND=wav:FILE, a recording instead of sound\n";
    }
    if (!wanted.Problem.empty()) {
        result.Fail(wanted.Problem);
        return result;
    }
    if (wanted.Default) {
        // With no setting, ALSA goes before the speaker, and silence is left when neither works.
        const SoundKind chosen = alsa.Usable ? SoundKind::Alsa : speaker.Usable ? SoundKind::PcSpeaker : SoundKind::None;
        text += std::string("MELODIUM_SOUND is unset: ") + NameOf(chosen) + "\n";
        if (chosen == SoundKind::None) result.Fail("no sound here: neither ALSA nor the PC speaker can be used");
        return result;
    }
    // Starts as usable for the one kind without a check: silence that was asked for is no failure.
    SoundCheck chosen{true, {}, {}};
    if (wanted.Kind == SoundKind::Alsa) chosen = alsa;
    if (wanted.Kind == SoundKind::PcSpeaker) chosen = speaker;
    if (wanted.Kind == SoundKind::Wav) chosen = wav;
    text += "MELODIUM_SOUND=" + PrintableText(setting) + ": " + NameOf(wanted.Kind) +
            (chosen.Usable ? "" : ", which cannot be used") + "\n";
    if (!chosen.Usable) result.Fail(chosen.Problem);
    return result;
}

MldResult<std::string> PlayTestTone(const char* setting) {
    MldResult<std::string> result;
    std::string problem;
    const std::unique_ptr<SoundOutput> output = OpenSoundOutput(setting, problem);
    if (!problem.empty()) {
        // Finish is called even after a problem, so the output must not be null here.
        output->Finish();
        result.Fail(problem);
        return result;
    }
    const int64_t start = MonotonicMicros();
    output->Change({start, DivisorOf(TestToneHz), TestToneHz});
    // Zero divisor and frequency end the tone; this change is handed over before the sleep, with
    // its time.
    output->Change({start + TestToneMicros, 0, 0});
    SleepUntil(start + TestToneMicros);
    output->Finish();
    // Read after Finish, so a failure met while finishing counts too.
    if (!output->Failure().empty()) {
        result.Fail(output->Failure());
        return result;
    }
    result.Output = "played 440 Hz for half a second\n";
    return result;
}
