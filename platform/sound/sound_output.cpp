#include "platform/sound/sound_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/sound/alsa_output.h"
#include "platform/sound/pcspkr_device.h"
#include "platform/sound/pcspkr_output.h"
#include "platform/host/printable_text.h"
#include "platform/sound/wav_output.h"

namespace {

class SilentOutput : public SoundOutput {
public:
    void Change(const SpeakerChange&) override {}
    void Finish() override {}
};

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

SoundCheck CheckWav(const std::string& path) {
    SoundCheck check;
    check.Device = path;
    std::filesystem::path directory = std::filesystem::path(path).parent_path();
    if (directory.empty()) directory = ".";
    const bool exists = access(path.c_str(), F_OK) == 0;
    if (access(exists ? path.c_str() : directory.c_str(), exists ? W_OK : W_OK | X_OK) != 0) {
        check.Problem = WavProblem(path, std::strerror(errno));
        return check;
    }
    check.Usable = true;
    return check;
}

}  // namespace

SoundSetting ParseSoundSetting(const char* setting) {
    const std::string_view value = setting == nullptr ? std::string_view() : std::string_view(setting);
    SoundSetting wanted;
    auto named = [&](SoundKind kind, std::string_view prefix, const char* nothing) {
        wanted.Kind = kind;
        wanted.Target = std::string(value.substr(prefix.size()));
        if (wanted.Target.empty()) {
            wanted.Kind = SoundKind::None;
            wanted.Problem = "MELODIUM_SOUND=" + std::string(prefix) + " names no " + nothing;
        }
        return wanted;
    };
    if (value.empty()) {
        wanted = {SoundKind::Alsa, "default", true, {}};
    } else if (value == "none") {
        wanted.Kind = SoundKind::None;
    } else if (value == "alsa") {
        wanted.Kind = SoundKind::Alsa;
        wanted.Target = "default";
    } else if (value.starts_with("alsa:")) {
        return named(SoundKind::Alsa, "alsa:", "ALSA device");
    } else if (value == "pcspkr") {
        wanted.Kind = SoundKind::PcSpeaker;
    } else if (value.starts_with("pcspkr:")) {
        return named(SoundKind::PcSpeaker, "pcspkr:", "device");
    } else if (value.starts_with("wav:")) {
        return named(SoundKind::Wav, "wav:", "file");
    } else {
        wanted.Problem = "MELODIUM_SOUND=\"" + PrintableText(value) +
                         "\" is not one of alsa, alsa:PCM, pcspkr, pcspkr:DEVICE, wav:FILE or none";
    }
    return wanted;
}

std::unique_ptr<SoundOutput> OpenSoundOutput(const char* setting, std::string& problem, SoundLatency latency) {
    problem.clear();
    const SoundSetting wanted = ParseSoundSetting(setting);
    if (!wanted.Problem.empty()) return Silent(problem, wanted.Problem);
    std::string reason;
    switch (wanted.Kind) {
    case SoundKind::None: return std::make_unique<SilentOutput>();
    case SoundKind::Alsa: {
        if (auto output = OpenAlsaOutput(wanted.Target, reason, latency)) return output;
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
    }
    return std::make_unique<SilentOutput>();
}

SoundCheck CheckSoundOutput(SoundKind kind, const std::string& target) {
    SoundCheck check;
    check.Device = target;
    std::string reason;
    switch (kind) {
    case SoundKind::None: check.Usable = true; break;
    case SoundKind::Alsa:
        if (auto output = OpenAlsaOutput(target, reason)) {
            output->Finish();
            check.Usable = true;
        } else {
            check.Problem = AlsaProblem(target, reason);
        }
        break;
    case SoundKind::PcSpeaker: {
        const PcSpeakerFacts facts = FindPcSpeakerFacts(target);
        if (facts.Fd >= 0) close(facts.Fd);
        const PcSpeakerRoute route = ChoosePcSpeakerRoute(facts);
        check.Usable = route.How != PcSpeakerRoute::Way::None;
        check.Device = route.How == PcSpeakerRoute::Way::ConsoleTone ? "the virtual console's tone" : route.Device;
        check.Problem = route.Problem;
        break;
    }
    case SoundKind::Wav: return CheckWav(target);
    }
    return check;
}

void SilenceSoundAfterCrash() { SilencePcSpeakerAfterCrash(); }
