/*
 * Turns the value of MELODIUM_SOUND into an output to play on. One table of forms serves the
 * parser, the list of names and the help, so a form added there appears in all three. Opening
 * parses the value, then tries the output it names; when that fails the caller gets a silent
 * output and the reason in problem, so a program can go on without sound. Checking goes through
 * the same kinds but reports whether the output could be used and keeps nothing open.
 */
#include "platform/sound/sound_output.h"

#include <unistd.h>

#include <string_view>

#include "platform/sound/alsa_output.h"
#include "platform/sound/listener_output.h"
#include "platform/sound/pcspkr_device.h"
#include "platform/sound/pcspkr_output.h"
#include "platform/host/printable_text.h"
#include "platform/sound/terminal_sound_output.h"
#include "platform/sound/wav_output.h"

namespace {

// A row whose last field is empty matches the whole value and supplies its own target. A row that
// names something there matches by its text up to the last colon, and the rest of the value is the
// target. The first match wins, so a new prefix that begins another one must stand after it.
constexpr SoundOutputForm Forms[] = {
    {"alsa", "ALSA's \"default\" device", SoundKind::Alsa, "default", {}},
    {"alsa:PCM", "the ALSA device PCM", SoundKind::Alsa, {}, "ALSA device"},
    {"pcspkr", "the PC speaker (its input device, or a virtual console's tone)", SoundKind::PcSpeaker, {}, {}},
    {"pcspkr:DEVICE", "the PC speaker through the event device DEVICE", SoundKind::PcSpeaker, {}, "device"},
    {"wav:FILE", "a 16-bit mono WAV file instead of sound", SoundKind::Wav, {}, "file"},
    {"terminal:decps", "tones the terminal plays itself (DECPS)", SoundKind::TerminalDecps, {}, {}},
    {"terminal:decps:TTY", "DECPS on this user's terminal TTY (@me: all)", SoundKind::TerminalDecps, {}, "terminal"},
    {"terminal:ansi", "tones the terminal plays itself (ANSI music)", SoundKind::TerminalAnsi, {}, {}},
    {"terminal:ansi:TTY", "ANSI music on this user's terminal TTY (@me: all)", SoundKind::TerminalAnsi, {}, "terminal"},
    {"listener:PATH", "the terminal of the mld listen at the socket PATH", SoundKind::Listener, {}, "socket"},
    {"none", "silence", SoundKind::None, {}, {}},
};

class SilentOutput : public SoundOutput {
public:
    void Change(const SpeakerChange&) override {}
    void Finish() override {}
};

// Adds "sound: " and "; no sound" itself, so reasons are passed without them.
std::unique_ptr<SoundOutput> Silent(std::string& problem, const std::string& reason) {
    problem = "sound: " + reason + "; no sound";
    return std::make_unique<SilentOutput>();
}

std::string AlsaProblem(const std::string& name, const std::string& reason) {
    return "cannot play on ALSA device \"" + PrintableText(name) + "\": " + reason;
}

std::string WavProblem(const std::string& path, const std::string& reason) {
    return "cannot write \"" + PrintableText(path) + "\": " + PrintableText(reason);
}

// An empty refusal means that the file can be recorded to; otherwise it becomes the same message
// that opening would give.
SoundCheck CheckWav(const std::string& path) {
    SoundCheck check;
    check.Device = path;
    const std::string refusal = WavRecordingRefusal(path);
    check.Usable = refusal.empty();
    if (!check.Usable) check.Problem = WavProblem(path, refusal);
    return check;
}

}  // namespace

std::span<const SoundOutputForm> SoundOutputForms() { return Forms; }

std::string SoundOutputNames(std::string_view separator, std::string_view lastSeparator) {
    std::string names;
    for (std::size_t i = 0; i < std::size(Forms); ++i) {
        // The last separator stands before the final form only: with ", " and " or " the list ends
        // in "listener:PATH or none".
        if (i > 0) names += i + 1 == std::size(Forms) ? lastSeparator : separator;
        names += Forms[i].Form;
    }
    return names;
}

// Wrapped within 80 columns, as it follows "Environment: " in the programs' help.
std::string SoundSettingHelp() {
    // Both separators are ", " because the loop below cuts the list at exactly that text.
    const std::string names = SoundOutputNames(", ", ", ");
    std::string text = "MELODIUM_SOUND (";
    // The caller's "Environment: " takes 13 columns and the opening text 16, so the first name
    // starts after column 29.
    std::size_t column = std::string_view("Environment: ").size() + text.size();
    for (std::size_t start = 0; start < names.size();) {
        const std::size_t comma = names.find(", ", start);
        // The comma stays with its name, so a line is broken after a comma and not before one.
        const std::size_t end = comma == std::string::npos ? names.size() : comma + 1;
        const std::string_view name(names.data() + start, end - start);
        // The 1 is the space before the name. "wav:FILE," ends at column 77, and "terminal:decps,"
        // would need 77 + 15 + 1 = 93, so it starts the next line.
        if (column + name.size() + 1 > 80) {
            text += "\n";
            column = 0;
        } else if (start > 0) {
            text += ' ';
            ++column;
        }
        text += name;
        column += name.size();
        start = comma == std::string::npos ? names.size() : comma + 2;
    }
    return text + ")";
}

SoundSetting ParseSoundSetting(const char* setting) {
    const std::string_view value = setting == nullptr ? std::string_view() : std::string_view(setting);
    // Unset and empty mean the same. The true marks a choice nobody made, which lets
    // OpenSoundOutput turn to the PC speaker; a written "alsa" has the same target without that.
    if (value.empty()) return {SoundKind::Alsa, "default", true, {}};
    for (const SoundOutputForm& form : Forms) {
        if (form.Names.empty()) {
            if (value == form.Form) return {form.Kind, std::string(form.Target), false, {}};
            continue;
        }
        // The last colon, not the first: "terminal:ansi:TTY" must give "terminal:ansi:", as
        // "terminal:" alone would also match the DECPS form.
        const std::size_t colon = form.Form.rfind(':');
        const std::string_view prefix = form.Form.substr(0, colon + 1);
        if (!value.starts_with(prefix)) continue;
        // A prefix with nothing after it is an error of its own: "wav:" gives "MELODIUM_SOUND=wav:
        // names no file".
        if (value.size() == prefix.size())
            return {SoundKind::None, {}, false,
                    "MELODIUM_SOUND=" + std::string(prefix) + " names no " + std::string(form.Names)};
        // Only the prefix is cut off, so a target may hold colons: "alsa:hw:0" plays on "hw:0".
        return {form.Kind, std::string(value.substr(prefix.size())), false, {}};
    }
    return {SoundKind::None, {}, false,
            "MELODIUM_SOUND=\"" + PrintableText(value) + "\" is not one of " + SoundOutputNames(", ", " or ")};
}

std::unique_ptr<SoundOutput> OpenSoundOutput(const char* setting, std::string& problem, const OwnTerminal& ownTerminal,
                                             SoundLatency latency) {
    problem.clear();
    const SoundSetting wanted = ParseSoundSetting(setting);
    // Must come before the switch: a bad setting also has the kind None, and would otherwise be
    // silent without a reason, as "none" is.
    if (!wanted.Problem.empty()) return Silent(problem, wanted.Problem);
    std::string reason;
    switch (wanted.Kind) {
    case SoundKind::None: return std::make_unique<SilentOutput>();
    case SoundKind::Alsa: {
        if (auto output = OpenAlsaOutput(wanted.Target, reason, latency)) return output;
        // Put into words before the speaker is tried, since that attempt writes its own reason
        // into the same string.
        const std::string alsaProblem = AlsaProblem(wanted.Target, reason);
        if (!wanted.Default) return Silent(problem, alsaProblem);
        // A machine without a sound card may still have its speaker.
        if (auto output = OpenPcSpeakerOutput("", reason)) return output;
        return Silent(problem, alsaProblem + "; " + reason);
    }
    case SoundKind::PcSpeaker:
        if (auto output = OpenPcSpeakerOutput(wanted.Target, reason)) return output;
        return Silent(problem, reason);
    case SoundKind::Wav:
        if (auto output = OpenWavOutput(wanted.Target, reason)) return output;
        return Silent(problem, WavProblem(wanted.Target, reason));
    case SoundKind::TerminalDecps:
    case SoundKind::TerminalAnsi: {
        const TerminalMusic music =
            wanted.Kind == SoundKind::TerminalDecps ? TerminalMusic::Decps : TerminalMusic::Ansi;
        // With a writer for the program's own terminal the tones go through it, and no device is
        // opened.
        if (wanted.Target.empty() && ownTerminal.Writer)
            return MakeTerminalSoundOutput(music, ownTerminal.Writer, {}, ownTerminal.Decps, latency);
        std::vector<TerminalDevice> devices = OpenUserTerminals(wanted.Target, reason);
        if (devices.empty()) return Silent(problem, reason);
        // There is a reason although terminals were opened: the sound goes on, so the text is
        // passed without "; no sound". A caller must not take a filled problem for silence.
        if (!reason.empty()) problem = "sound: " + reason;
        // Only the program's own terminal can have said that it plays more notes.
        return MakeTerminalSoundOutput(music, {}, std::move(devices),
                                       wanted.Target.empty() ? ownTerminal.Decps : StandardDecps, latency);
    }
    case SoundKind::Listener:
        if (auto output = OpenListenerOutput(wanted.Target, reason)) return output;
        return Silent(problem, reason);
    }
    return std::make_unique<SilentOutput>();
}

// Looks at the one kind it is given: unlike opening, a failed ALSA device does not lead on to the
// PC speaker.
SoundCheck CheckSoundOutput(SoundKind kind, const std::string& target) {
    SoundCheck check;
    check.Device = target;
    std::string reason;
    switch (kind) {
    case SoundKind::None: check.Usable = true; break;
    case SoundKind::Alsa:
        if (auto output = OpenAlsaOutput(target, reason)) {
            // The device is really opened, as that shows whether it can be played on, and then let
            // go at once.
            output->Finish();
            check.Usable = true;
        } else {
            check.Problem = AlsaProblem(target, reason);
        }
        break;
    case SoundKind::PcSpeaker: {
        const PcSpeakerFacts facts = FindPcSpeakerFacts(target);
        // The route is chosen from the recorded errors, not from the descriptor, so it can be
        // closed first.
        if (facts.Fd >= 0) close(facts.Fd);
        const PcSpeakerRoute route = ChoosePcSpeakerRoute(facts);
        check.Usable = route.How != PcSpeakerRoute::Way::None;
        // With the console's tone the route still holds the event device, which is not what would
        // sound.
        check.Device = route.How == PcSpeakerRoute::Way::ConsoleTone ? "the virtual console's tone" : route.Device;
        check.Problem = route.Problem;
        break;
    }
    case SoundKind::Wav: return CheckWav(target);
    case SoundKind::TerminalDecps:
    case SoundKind::TerminalAnsi: {
        // Problem may be filled even when some terminals were opened, so Usable goes by the
        // devices.
        std::vector<TerminalDevice> devices = OpenUserTerminals(target, check.Problem);
        check.Usable = !devices.empty();
        // The target gives way to the paths found, joined by commas; the descriptors were only
        // needed for the check.
        check.Device.clear();
        for (TerminalDevice& device : devices) {
            check.Device += (check.Device.empty() ? "" : ", ") + device.Path;
            close(device.Fd);
        }
        break;
    }
    case SoundKind::Listener:
        check.Problem = ListenerRefusal(target);
        check.Usable = check.Problem.empty();
        break;
    }
    return check;
}

// A speaker's tone can outlast the process that started it, so it has to be stopped here. Without
// a PC speaker output in use this does nothing.
void SilenceSoundAfterCrash() { SilencePcSpeakerAfterCrash(); }
