/*
 * Reports which sound outputs work here and plays a short test tone through the chosen one. The
 * report probes the outputs first, writes a line for each kind, and then reuses those same results
 * for the verdict on the output that the setting or the default picks, so the lines and the
 * verdict cannot disagree. The test tone takes the way of an ordinary song, through
 * PlaySongsThrough, and turns its messages into the result.
 */
#include "mld/commands/sound_report.h"

#include <memory>
#include <vector>

#include "platform/host/printable_text.h"
#include "mld/commands/song_play.h"
#include "platform/sound/sound_output.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + PrintableText(text) + "\""; }

// Gives the problem when unusable, otherwise the device if one is known, as in: ALSA: usable,
// "default".
std::string Line(const char* what, const SoundCheck& check) {
    if (!check.Usable) return std::string(what) + ": not usable: " + check.Problem + "\n";
    return std::string(what) + ": usable" + (check.Device.empty() ? "" : ", " + Quoted(check.Device)) + "\n";
}

// There is no default label, so a compiler can warn when a new kind lacks a name. None leaves the
// switch and shares the final return.
const char* NameOf(SoundKind kind) {
    switch (kind) {
    case SoundKind::Alsa: return "ALSA";
    case SoundKind::PcSpeaker: return "the PC speaker";
    case SoundKind::Wav: return "the WAV file";
    case SoundKind::TerminalDecps: return "DECPS tones on the terminal";
    case SoundKind::TerminalAnsi: return "ANSI music on the terminal";
    case SoundKind::Listener: return "the listener's terminal";
    case SoundKind::None: break;
    }
    return "silence";
}

}  // namespace

MldResult<std::string> ReportSoundOutputs(const char* setting, const SoundChecker& check) {
    MldResult<std::string> result;
    std::string& text = result.Output;
    const SoundSetting wanted = ParseSoundSetting(setting);
    // The setting's target is passed on only to the kind it was written for. With wav:FILE chosen,
    // ALSA is still probed as "default" and never with the file's name.
    const SoundCheck alsa = check(SoundKind::Alsa, wanted.Kind == SoundKind::Alsa ? wanted.Target : "default");
    const SoundCheck speaker = check(SoundKind::PcSpeaker, wanted.Kind == SoundKind::PcSpeaker ? wanted.Target : "");
    text += Line("ALSA", alsa);
    text += Line("PC speaker", speaker);
    // A recording needs a file name, so it is probed only when chosen; the empty check otherwise
    // is never read.
    const SoundCheck wav = wanted.Kind == SoundKind::Wav ? check(SoundKind::Wav, wanted.Target) : SoundCheck{};
    if (wanted.Kind == SoundKind::Wav) {
        text += Line("WAV", wav);
    } else {
        text += "WAV: usable with MELODIUM_SOUND=wav:FILE, a recording instead of sound\n";
    }
    const bool terminal = wanted.Kind == SoundKind::TerminalDecps || wanted.Kind == SoundKind::TerminalAnsi;
    const SoundCheck terminals = terminal ? CheckSoundOutput(wanted.Kind, wanted.Target) : SoundCheck{};
    if (terminal) {
        text += Line("terminal", terminals);
    } else {
        // No report says whether a terminal plays tones: the user chooses.
        text += "terminal: usable with MELODIUM_SOUND=terminal:decps or terminal:ansi on a terminal that plays them\n";
    }
    const bool listener = wanted.Kind == SoundKind::Listener;
    const SoundCheck listening = listener ? check(SoundKind::Listener, wanted.Target) : SoundCheck{};
    if (listener) {
        text += Line("listener", listening);
    } else {
        text += "listener: usable with MELODIUM_SOUND=listener:PATH where mld listen listens at PATH\n";
    }
    // A setting that cannot be understood fails without a verdict, but the lines gathered so far
    // stay in the output.
    if (!wanted.Problem.empty()) {
        result.Fail(wanted.Problem);
        return result;
    }
    if (wanted.Default) {
        // ALSA goes before the PC speaker. With ALSA unusable and the speaker usable, the line
        // reads "MELODIUM_SOUND is unset: the PC speaker".
        const SoundKind chosen = alsa.Usable ? SoundKind::Alsa : speaker.Usable ? SoundKind::PcSpeaker : SoundKind::None;
        text += std::string("MELODIUM_SOUND is unset: ") + NameOf(chosen) + "\n";
        if (chosen == SoundKind::None) result.Fail("no sound here: neither ALSA nor the PC speaker can be used");
        return result;
    }
    // Starts as usable because silence chosen on purpose matches none of the cases below and must
    // not fail.
    SoundCheck chosen{true, {}, {}};
    if (wanted.Kind == SoundKind::Alsa) chosen = alsa;
    if (wanted.Kind == SoundKind::PcSpeaker) chosen = speaker;
    if (wanted.Kind == SoundKind::Wav) chosen = wav;
    if (terminal) chosen = terminals;
    if (listener) chosen = listening;
    // Reads the setting as text, so an unset one (nullptr) must have left through the Default
    // branch above.
    text += "MELODIUM_SOUND=" + PrintableText(setting) + ": " + NameOf(wanted.Kind) +
            (chosen.Usable ? "" : ", which cannot be used") + "\n";
    if (!chosen.Usable) result.Fail(chosen.Problem);
    return result;
}

MldResult<std::string> PlayTestTone(const char* setting) {
    MldResult<std::string> result;
    std::string problem;
    std::unique_ptr<SoundOutput> output = OpenSoundOutput(setting, problem);
    // The output is finished without a tone: playing on would test something other than what was
    // asked for.
    if (!problem.empty()) {
        output->Finish();
        result.Fail(problem);
        return result;
    }
    // Half a second of 440 Hz, played as any song is, so that it ends in silence on every way out.
    const std::vector<PlayableSong> tone{{"the test tone", "TONE 440 50\r\n"}};
    // Moved notes are only a warning, so the test still succeeds; what arrives through the
    // complaint callback below fails it.
    const TonesSink sayMoved = [&](std::span<const double> hz) {
        if (const std::string moved = TonesMovedFor(setting, hz); !moved.empty()) result.Warn(moved);
    };
    // The returned outcome can be dropped, since whatever marks it failed there is also sent to
    // the complaint callback.
    PlaySongsThrough(
        std::move(output), tone, 1, {}, [&result](const std::string& message) { result.Fail(message); }, {}, sayMoved);
    if (!result.Failed) result.Output = "played 440 Hz for half a second\n";
    return result;
}
