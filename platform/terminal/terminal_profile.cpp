/*
 * Terminfo is read into a TerminalProfile of plain strings and flags, which outlive the entry they
 * came from. LoadTerminalProfile makes the entry current, and StringCapability reads whichever
 * entry is current, so the lookups must stay between setupterm and del_curterm. CursorTo and
 * CursorStyleSequence later fill in the stored parameterised strings.
 */
#include "platform/terminal/terminal_profile.h"

#include <curses.h>
#include <term.h>

#include <string_view>

#include "platform/host/printable_text.h"

namespace {

// Padding marks ("$<5>", "$<2*/>") ask for a delay that a modern link does not need; sent as they
// stand they would show as text.
std::string WithoutPadding(std::string_view sequence) {
    std::string out;
    std::size_t i = 0;
    while (i < sequence.size()) {
        if (sequence.substr(i, 2) == "$<") {
            std::size_t end = i + 2;
            bool digits = false;
            while (end < sequence.size() && ((sequence[end] >= '0' && sequence[end] <= '9') || sequence[end] == '.')) {
                digits = true;
                ++end;
            }
            while (end < sequence.size() && (sequence[end] == '*' || sequence[end] == '/')) ++end;
            // For "$<5>" at i, end stops at i + 3 and copying resumes at i + 4. Without a digit or
            // the closing mark, the text is kept as ordinary characters.
            if (digits && end < sequence.size() && sequence[end] == '>') {
                i = end + 1;
                continue;
            }
        }
        out += sequence[i++];
    }
    return out;
}

std::string StringCapability(const char* name) {
    const char* value = tigetstr(name);
    // Null means the entry lacks the capability, -1 that the name is no string capability; both
    // become empty.
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return WithoutPadding(value);
}

std::string Parameterised(const std::string& capability, int first, int second = 0) {
    const char* sequence = tiparm(capability.c_str(), first, second);
    return sequence != nullptr ? WithoutPadding(sequence) : "";
}

}  // namespace

bool LoadTerminalProfile(const char* term, int fd, TerminalProfile& profile, std::string& problem) {
    if (term == nullptr || *term == '\0') {
        problem = "TERM is not set, so the terminal is unknown";
        return false;
    }
    int error = 0;
    // setupterm replaces cur_term, so the former entry is kept to be put back below.
    TERMINAL* const before = cur_term;
    // With an error pointer given, setupterm returns on failure instead of printing a message and
    // ending the program.
    if (setupterm(term, fd, &error) != OK) {
        problem = "the terminal type \"" + PrintableText(term) + "\" is not known to terminfo";
        return false;
    }
    // Also resets VgaPalette, which is not set here, so a caller has to set it after loading.
    profile = TerminalProfile{};
    profile.Name = term;
    const int colours = tigetnum("colors");
    // Absent numbers come back negative and, like counts below 8, turn into 0; 256 stays 256.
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
        problem = "the terminal type \"" + PrintableText(term) + "\" cannot place the cursor";
        return false;
    }
    return true;
}

bool WantsVgaPalette(const char* colorterm, const char* palette) {
    // The palette setting outranks COLORTERM; null, empty or any other word, even "VGA", falls
    // through to it.
    const std::string_view chosen = palette != nullptr ? palette : "";
    if (chosen == "vga") return true;
    if (chosen == "terminal") return false;
    const std::string_view announced = colorterm != nullptr ? colorterm : "";
    return announced == "truecolor" || announced == "24bit";
}

std::string CursorTo(const TerminalProfile& profile, int row, int column) {
    // Row goes first. With a cup of ESC [ %i%p1%d;%p2%d H, row 0 and column 0 give ESC [ 1;1 H,
    // since %i adds one to both.
    return Parameterised(profile.CursorMove, row, column);
}

std::string CursorStyleSequence(const TerminalProfile& profile, int style) {
    if (!profile.CursorStyles) return {};
    return Parameterised(profile.CursorStyle, style);
}
