// mld sound: which speaker outputs can be used on this machine, which one MELODIUM_SOUND (or the
// default) picks, and a test tone through it.
#pragma once

#include <functional>
#include <string>

#include "mld/mld_result.h"
#include "platform/sound/sound_output.h"

// Whether an output of a kind could be used here (CheckSoundOutput; a test's own instead).
using SoundChecker = std::function<SoundCheck(SoundKind kind, const std::string& target)>;

// One line for each kind of output, then the one chosen; fails when the chosen one cannot be used.
// setting: the value of MELODIUM_SOUND, nullptr when it is unset.
MldResult<std::string> ReportSoundOutputs(const char* setting, const SoundChecker& check = CheckSoundOutput);

// A 440 Hz tone of half a second through the chosen output, ending in silence; fails, with the
// reason, when the output cannot be had or could not play it.
MldResult<std::string> PlayTestTone(const char* setting);
