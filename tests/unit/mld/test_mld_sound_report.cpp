/*
 * Checks what ReportSoundOutputs says and whether it fails, with functions standing in for the
 * probing of devices so that the machine's own hardware does not matter. Each call gets the
 * setting, or null for unset, and a check that answers for a kind and its target; the report lists
 * the kinds and ends with what the setting comes to.
 */
#include <gtest/gtest.h>

#include <string>

#include "mld/commands/sound_report.h"

namespace {

// Every kind usable, as on a machine with a sound card and the PC speaker both.
SoundCheck Usable(SoundKind kind, const std::string& target) {
    // The target is echoed, so the report shows which one it asked about; the PC speaker alone
    // answers with a device of its own.
    return {true, kind == SoundKind::PcSpeaker ? "/dev/input/event3" : target, {}};
}

SoundCheck AlsaMissing(SoundKind kind, const std::string& target) {
    if (kind == SoundKind::Alsa) return {false, target, "no card"};
    return Usable(kind, target);
}

TEST(MldSoundReport, UnsetTakesAlsaBeforeThePcSpeakerWhenBothWork) {
    const MldResult<std::string> both = ReportSoundOutputs(nullptr, Usable);
    EXPECT_FALSE(both.Failed);
    // "default" comes from the report itself, since the check only echoes the target it is given.
    EXPECT_EQ(both.Output,
              "ALSA: usable, \"default\"\n"
              "PC speaker: usable, \"/dev/input/event3\"\n"
              "WAV: usable with MELODIUM_SOUND=wav:FILE, a recording instead of sound\n"
              "terminal: usable with MELODIUM_SOUND=terminal:decps or terminal:ansi on a terminal "
              "that plays them\n"
              "listener: usable with MELODIUM_SOUND=listener:PATH where mld listen listens at PATH\n"
              "MELODIUM_SOUND is unset: ALSA\n");
    const MldResult<std::string> speakerOnly = ReportSoundOutputs(nullptr, AlsaMissing);
    // With nothing set, an unusable ALSA is no failure as long as the PC speaker can take its
    // place.
    EXPECT_FALSE(speakerOnly.Failed);
    EXPECT_TRUE(speakerOnly.Output.starts_with("ALSA: not usable: no card\n")) << speakerOnly.Output;
    EXPECT_TRUE(speakerOnly.Output.ends_with("MELODIUM_SOUND is unset: the PC speaker\n")) << speakerOnly.Output;
}

TEST(MldSoundReport, AListenerSettingIsReportedAsTheListenerAnswersOrNot) {
    const MldResult<std::string> answers = ReportSoundOutputs("listener:/run/page.sock", Usable);
    EXPECT_FALSE(answers.Failed);
    EXPECT_NE(answers.Output.find("listener: usable, \"/run/page.sock\"\n"
                                  "MELODIUM_SOUND=listener:/run/page.sock: the listener's terminal\n"),
              std::string::npos)
        << answers.Output;
    const auto nobody = [](SoundKind kind, const std::string& target) {
        return kind == SoundKind::Listener ? SoundCheck{false, target, "no listener at \"" + target + "\""}
                                           : Usable(kind, target);
    };
    const MldResult<std::string> silent = ReportSoundOutputs("listener:/run/page.sock", nobody);
    // A kind asked for by name has no substitute: the report fails although ALSA and the PC
    // speaker are both usable here.
    EXPECT_TRUE(silent.Failed);
    EXPECT_NE(silent.Output.find("listener: not usable: no listener at \"/run/page.sock\"\n"), std::string::npos)
        << silent.Output;
}

}  // namespace
