#include "terminal_profile.h"

#include <curses.h>
#include <term.h>

namespace {

std::string StringCapability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

}  // namespace

bool LoadTerminalProfile(const char* term, int fd, TerminalProfile& profile, std::string& problem) {
    if (term == nullptr || *term == '\0') {
        problem = "TERM is not set, so the terminal is unknown";
        return false;
    }
    int error = 0;
    TERMINAL* const before = cur_term;
    if (setupterm(term, fd, &error) != OK) {
        problem = std::string("the terminal type \"") + term + "\" is not known to terminfo";
        return false;
    }
    profile = TerminalProfile{};
    profile.Name = term;
    const int colours = tigetnum("colors");
    profile.Colours = colours >= 8 ? colours : 0;
    profile.Bold = !StringCapability("bold").empty();
    profile.Underline = !StringCapability("smul").empty();
    profile.Reverse = !StringCapability("rev").empty();
    profile.Blink = !StringCapability("blink").empty();
    profile.Mouse = !StringCapability("kmous").empty();
    profile.Clear = StringCapability("clear");
    profile.ResetAttributes = StringCapability("sgr0");
    profile.CursorMove = StringCapability("cup");
    profile.CursorStyle = StringCapability("Ss");
    profile.CursorStyles = !profile.CursorStyle.empty();
    profile.HideCursor = StringCapability("civis");
    profile.ShowCursor = StringCapability("cnorm");
    profile.VeryVisibleCursor = StringCapability("cvvis");
    profile.KeypadOn = StringCapability("smkx");
    profile.KeypadOff = StringCapability("rmkx");
    profile.Keys = KeyTableFromTerminfo(StringCapability);
    del_curterm(cur_term);
    set_curterm(before);
    if (profile.CursorMove.empty()) {
        problem = std::string("the terminal type \"") + term + "\" cannot place the cursor";
        return false;
    }
    return true;
}

std::string CursorTo(const TerminalProfile& profile, int row, int column) {
    const char* sequence = tiparm(profile.CursorMove.c_str(), row, column);
    return sequence != nullptr ? sequence : "";
}

std::string CursorStyleSequence(const TerminalProfile& profile, int style) {
    if (!profile.CursorStyles) return {};
    const char* sequence = tiparm(profile.CursorStyle.c_str(), style);
    return sequence != nullptr ? sequence : "";
}
