#include "sound_output.h"

#include <string_view>

#include "alsa_output.h"
#include "printable_text.h"
#include "wav_output.h"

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

}  // namespace

std::unique_ptr<SoundOutput> OpenSoundOutput(const char* setting, std::string& problem) {
    problem.clear();
    const std::string_view value = setting == nullptr ? std::string_view() : std::string_view(setting);
    if (value == "none") return std::make_unique<SilentOutput>();

    std::string reason;
    if (value.empty() || value == "alsa" || value.starts_with("alsa:")) {
        const std::string name = value.starts_with("alsa:") ? std::string(value.substr(5)) : "default";
        if (name.empty()) return Silent(problem, "MELODIUM_SOUND=alsa: names no ALSA device");
        if (auto output = OpenAlsaOutput(name, reason)) return output;
        return Silent(problem, "cannot play on ALSA device \"" + PrintableText(name) + "\": " + reason);
    }
    if (value.starts_with("wav:")) {
        const std::string path(value.substr(4));
        if (path.empty()) return Silent(problem, "MELODIUM_SOUND=wav: names no file");
        if (auto output = OpenWavOutput(path, reason)) return output;
        return Silent(problem, "cannot write \"" + PrintableText(path) + "\": " + PrintableText(reason));
    }
    return Silent(problem, "MELODIUM_SOUND=\"" + PrintableText(value) +
                               "\" is not one of alsa, alsa:PCM, wav:FILE or none");
}
