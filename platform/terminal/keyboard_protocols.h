// The key reports asked of a terminal for a program that holds notes while keys are down
// (klavir --hold), and the bytes that give them back. The kitty keyboard protocol where the
// terminal answered its query; else Windows Terminal's win32-input-mode, which has no query and is
// used when keys come in its form. The focus reports come with either, since a terminal without
// focus no longer tells releases.
#pragma once

#include <string>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_queries.h"

struct KeyboardModes {
    bool Kitty = false;
    bool Win32 = false;
    bool Focus = false;
};

TerminalQuestions KeyboardQuestions();
KeyboardModes ChooseKeyboardModes(const TerminalAnswers& answers);
// The bytes that ask for the modes, and those that give them back, the last asked the first given.
std::string KeyboardModesOn(const KeyboardModes& modes);
std::string KeyboardModesOff(const KeyboardModes& modes);
// Whether the key's release will be reported.
bool ReleaseFollows(const KeyboardModes& modes, const DecodedInput& key);
