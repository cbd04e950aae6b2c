#include "platform/terminal/keyboard_protocols.h"

namespace {

// Disambiguated keys (1), the event types (2), every key as an escape code (8) and the text a key
// types (16): presses, repeats and releases of every key, and the character of each press.
constexpr const char* KittyPush = "\x1b[>27u";
constexpr const char* KittyPop = "\x1b[<u";
constexpr const char* Win32On = "\x1b[?9001h";
constexpr const char* Win32Off = "\x1b[?9001l";
constexpr const char* FocusOn = "\x1b[?1004h";
constexpr const char* FocusOff = "\x1b[?1004l";

}  // namespace

TerminalQuestions KeyboardQuestions() {
    TerminalQuestions questions;
    questions.KittyKeyboard = true;
    return questions;
}

KeyboardModes ChooseKeyboardModes(const TerminalAnswers& answers) {
    KeyboardModes modes;
    modes.Kitty = answers.KittyKeyboard;
    modes.Win32 = !answers.KittyKeyboard;
    modes.Focus = true;
    return modes;
}

std::string KeyboardModesOn(const KeyboardModes& modes) {
    std::string bytes;
    if (modes.Kitty) bytes += KittyPush;
    if (modes.Win32) bytes += Win32On;
    if (modes.Focus) bytes += FocusOn;
    return bytes;
}

std::string KeyboardModesOff(const KeyboardModes& modes) {
    std::string bytes;
    if (modes.Focus) bytes += FocusOff;
    if (modes.Win32) bytes += Win32Off;
    if (modes.Kitty) bytes += KittyPop;
    return bytes;
}

bool ReleaseFollows(const KeyboardModes& modes, const DecodedInput& key) { return key.ReleaseReported || modes.Kitty; }
