// The key decoder against bytes as xterm, tmux and the Linux console send them.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/pending_input.h"
#include "platform/terminal/terminal_profile.h"

namespace {

// Puts a decoded input into the short text the tables expect. A release has only its make code; a
// press and a repeat look alike here, and KeyEvents below adds what tells them apart.
std::string Described(const DecodedInput& decoded) {
    if (decoded.What == DecodedInput::Kind::Key) {
        if (decoded.Action == KeyAction::Release) return "release " + std::to_string(decoded.MakeCode);
        return std::to_string(decoded.Key.Character) + "," + std::to_string(decoded.Key.ScanCode);
    }
    if (decoded.What == DecodedInput::Kind::FocusIn) return "focus in";
    if (decoded.What == DecodedInput::Kind::FocusOut) return "focus out";
    // Indexed by the value of MouseReport's action, so the order has to follow that enum.
    static const char* const Actions[] = {"press", "release", "motion", "wheel-up", "wheel-down"};
    const MouseReport& m = decoded.Mouse;
    return std::string(Actions[static_cast<int>(m.What)]) + " " + std::to_string(m.Button) + " at " +
           std::to_string(m.Column) + "," + std::to_string(m.Row);
}

// What came out of some bytes, one entry per key or report: "0,72" is (character 0, scan 72),
// "release 30" the release of the key of make code 30, "press 0 at 10,5" a mouse report. Dropped
// bytes leave nothing.
std::vector<std::string> Decode(std::string_view bytes, const KeyTable& keys) {
    std::vector<std::string> out;
    std::size_t at = 0;
    // Once cleared it stays cleared for the rest of the bytes. A lone ESC is first Incomplete,
    // then, asked again at the same place with nothing more to come, the Esc key 27,1.
    bool moreMayCome = true;  // as the bytes arrive; then as the ESC delay ends
    while (at < bytes.size()) {
        const DecodedInput decoded = DecodeInput(bytes.substr(at), moreMayCome, keys);
        if (decoded.What == DecodedInput::Kind::Incomplete) {
            moreMayCome = false;
            continue;
        }
        EXPECT_GT(decoded.Length, 0u);
        // Dropped bytes move the position on as well; they only leave no entry.
        at += decoded.Length;
        if (decoded.What != DecodedInput::Kind::Dropped) out.push_back(Described(decoded));
    }
    return out;
}

// Loads a terminal's profile at its first use and keeps the key table for the rest of the run. The
// reference handed out stays good while other terminals are added, because a std::map does not
// move its elements.
const KeyTable& KeysOf(const std::string& term) {
    static std::map<std::string, KeyTable> loaded;
    auto found = loaded.find(term);
    if (found == loaded.end()) {
        TerminalProfile profile;
        std::string problem;
        // A profile that does not load fails the test that asked for it but does not stop it;
        // whatever keys the profile holds are kept under that name.
        if (!LoadTerminalProfile(term.c_str(), -1, profile, problem)) ADD_FAILURE() << problem;
        found = loaded.emplace(term, profile.Keys).first;
    }
    return found->second;
}

// One row of the tables below: bytes that arrive and the texts Described should give for them, in
// order.
struct Case {
    const char* Terminal;  // whose terminfo keys are known; "" for none
    const char* What;
    std::string Bytes;
    std::vector<std::string> Expected;
};

// Rows without a terminal are decoded with an empty key table, so they show what the decoder knows
// by its general rules alone.
void Check(const std::vector<Case>& cases) {
    const KeyTable none;
    for (const Case& c : cases) {
        const KeyTable& keys = *c.Terminal != '\0' ? KeysOf(c.Terminal) : none;
        EXPECT_EQ(Decode(c.Bytes, keys), c.Expected) << c.Terminal << ": " << c.What;
    }
}

// A key is the pair the PC's BIOS gives, character and scan code. The scan code names the key and
// not the character, so "Q" is 81,16 with the 16 of the Q key, and Ctrl-C is 3,46 with the 46 of
// the C key. Ctrl-@ needs a length with its string, since a zero byte would otherwise end it.
TEST(KeyDecoder, TypedCharactersAndControlKeys) {
    Check({
        {"", "letter", "a", {"97,30"}},
        {"", "shifted letter", "Q", {"81,16"}},
        {"", "digit and punctuation", "1/", {"49,2", "47,53"}},
        {"", "space", " ", {"32,57"}},
        {"", "Enter sends CR in raw mode", "\r", {"13,28"}},
        {"", "Tab", "\t", {"9,15"}},
        {"", "Backspace sends DEL", "\x7f", {"8,14"}},
        {"", "Ctrl-Backspace sends BS", "\x08", {"8,14"}},
        {"", "Ctrl-C and Ctrl-Z are keys", "\x03\x1a", {"3,46", "26,44"}},
        {"", "Ctrl-@ is Ctrl-2", std::string("\0", 1), {"0,3"}},
        {"", "Ctrl-backslash, Ctrl-], Ctrl-6, Ctrl-minus", "\x1c\x1d\x1e\x1f", {"28,43", "29,27", "30,7", "31,12"}},
        {"", "Esc alone, after the delay", "\x1b", {"27,1"}},
        {"", "Esc twice", "\x1b\x1b", {"27,1", "27,1"}},
    });
}

// Characters are decoded from UTF-8 and then looked up in the code page: C3 A9 is U+00E9, which is
// 130 there, with scan code 0 because no key of the PC types it. The smiley and the note have
// places 1 and 13 in the code page, which would read as Ctrl-A and Enter, so they are dropped. A
// broken character must not take the good byte after it along: C3 before "a" still leaves the a.
TEST(KeyDecoder, TypedCharactersBeyondAsciiBecomeCodePage437) {
    Check({
        {"", "e acute", "\xc3\xa9", {"130,0"}},
        {"", "u umlaut, pound, sharp s, one half", "\xc3\xbc\xc2\xa3\xc3\x9f\xc2\xbd", {"129,0", "156,0", "225,0", "171,0"}},
        {"", "box drawing and no-break space", "\xe2\x95\x94\xc2\xa0", {"201,0", "255,0"}},
        {"", "the euro is not in the code page", "\xe2\x82\xac" "x", {"120,45"}},
        {"", "a typed picture glyph is no control code", "\xe2\x98\xba\xe2\x99\xaa", {}},
        {"", "a stray continuation byte and an invalid lead", "\x80\xff" "a", {"97,30"}},
        {"", "a lead byte cut short by ASCII", "\xc3" "a", {"97,30"}},
        {"", "an overlong form", "\xc0\xaf" "b", {"98,48"}},
        {"", "a character cut off at the end", "\xe2\x95", {}},
    });
}

// Alt gives character 0 and a scan code: the key's own for letters, 30 for Alt-a, and 120 to 131
// for the number row from 1 to equals. Alt-space is the exception and stays a plain space. Keys
// without a code vanish together with their ESC; after Alt with e acute only the z is left, with
// no stray byte of the character before it.
TEST(KeyDecoder, AltComesAsEscapeAndTheKey) {
    Check({
        {"", "Alt-a", "\x1b" "a", {"0,30"}},
        {"", "Alt-Shift-a is Alt-A", "\x1b" "A", {"0,30"}},
        {"", "Alt-m and Alt-p", "\x1bm\x1bp", {"0,50", "0,25"}},
        {"", "Alt-1, Alt-0, Alt-minus, Alt-equals", "\x1b" "1\x1b" "0\x1b-\x1b=", {"0,120", "0,129", "0,130", "0,131"}},
        {"", "Alt-! is Alt-1, as the BIOS takes the key", "\x1b!", {"0,120"}},
        {"", "Alt-space", "\x1b ", {"32,57"}},
        {"", "Alt with Ctrl-letter", "\x1b\x01", {"0,30"}},
        {"", "Alt-O alone, after the delay", "\x1bO", {"0,24"}},
        {"", "Alt-[ and Alt-Tab have no PC code", "\x1b[\x1b\t", {}},
        {"", "Alt-Backspace has none either", "\x1b\x7f", {}},
        {"", "Alt with a non-ASCII character goes whole", "\x1b\xc3\xa9z", {"122,44"}},
    });
}

// The number after the semicolon is 1 plus the modifiers: Shift 1, Alt 2, Ctrl 4. So 1;5P is
// Ctrl-F1, code 94, and 1;7P has both Alt and Ctrl and gives Alt's 104. F1 to F10 start at 59
// plain, 84 with Shift, 94 with Ctrl and 104 with Alt, while F11 and F12 have 133 to 140, two for
// each modifier. Combinations the PC had no code for give nothing instead of the plain key.
TEST(KeyDecoder, XtermKeys) {
    Check({
        {"xterm-256color", "arrows in keypad mode", "\x1bOA\x1bOB\x1bOC\x1bOD", {"0,72", "0,80", "0,77", "0,75"}},
        {"xterm-256color", "arrows in cursor mode", "\x1b[A\x1b[D", {"0,72", "0,75"}},
        {"xterm-256color", "Home and End, both forms", "\x1bOH\x1bOF\x1b[H\x1b[F", {"0,71", "0,79", "0,71", "0,79"}},
        {"xterm-256color", "Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {"0,82", "0,83", "0,73", "0,81"}},
        {"xterm-256color", "F1 F4 F5 F10 F11 F12", "\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[23~\x1b[24~",
         {"0,59", "0,62", "0,63", "0,68", "0,133", "0,134"}},
        {"xterm-256color", "Shift, Ctrl and Alt with F1", "\x1b[1;2P\x1b[1;5P\x1b[1;3P", {"0,84", "0,94", "0,104"}},
        {"xterm-256color", "Shift-F10 Ctrl-F10 Alt-F10", "\x1b[21;2~\x1b[21;5~\x1b[21;3~", {"0,93", "0,103", "0,113"}},
        {"xterm-256color", "Shift/Ctrl/Alt-F11 and F12", "\x1b[23;2~\x1b[24;2~\x1b[23;5~\x1b[24;5~\x1b[23;3~\x1b[24;3~",
         {"0,135", "0,136", "0,137", "0,138", "0,139", "0,140"}},
        {"xterm-256color", "Alt wins over Ctrl", "\x1b[1;7P", {"0,104"}},
        {"xterm-256color", "Ctrl-Left Ctrl-Right Ctrl-Home Ctrl-End", "\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F",
         {"0,115", "0,116", "0,119", "0,117"}},
        {"xterm-256color", "Ctrl-PgUp Ctrl-PgDn", "\x1b[5;5~\x1b[6;5~", {"0,132", "0,118"}},
        {"xterm-256color", "Shift-arrows are the arrows", "\x1b[1;2D\x1b[1;2A", {"0,75", "0,72"}},
        {"xterm-256color", "Ctrl-Up, Alt-Left, Ctrl-Del: no PC code", "\x1b[1;5A\x1b[1;3D\x1b[3;5~", {}},
        {"xterm-256color", "Shift-Tab", "\x1b[Z", {"0,15"}},
        {"xterm-256color", "keypad Enter and digits in application mode", "\x1bOM\x1bOp\x1bOy\x1bOk",
         {"13,28", "48,11", "57,10", "43,13"}},
    });
}

// Two forms carry the same facts in another order: 27;5;97~ has the modifiers before the
// character, 97;5u has them after it, and both are Ctrl-a, 1,30. Ctrl changes what a control key
// gives: Enter becomes 10 instead of 13, and Backspace 127 instead of 8. In 97;5:3u the 3 after
// the colon marks a release. Key numbers of the private area are dropped rather than taken for
// characters.
TEST(KeyDecoder, ModifyOtherKeysAndCsiU) {
    Check({
        {"", "modifyOtherKeys Ctrl-a", "\x1b[27;5;97~", {"1,30"}},
        {"", "modifyOtherKeys Ctrl-Enter", "\x1b[27;5;13~", {"10,28"}},
        {"", "modifyOtherKeys Shift-Enter is Enter", "\x1b[27;2;13~", {"13,28"}},
        {"", "modifyOtherKeys Alt-x", "\x1b[27;3;120~", {"0,45"}},
        {"", "modifyOtherKeys Ctrl-Tab has no PC code", "\x1b[27;5;9~", {}},
        {"", "modifyOtherKeys Ctrl-Shift-2", "\x1b[27;6;64~", {"0,3"}},
        {"", "CSI u Ctrl-a", "\x1b[97;5u", {"1,30"}},
        {"", "CSI u Esc, Enter and Backspace", "\x1b[27u\x1b[13u\x1b[127u", {"27,1", "13,28", "8,14"}},
        {"", "CSI u Shift-Tab", "\x1b[9;2u", {"0,15"}},
        {"", "CSI u Alt-1", "\x1b[49;3u", {"0,120"}},
        {"", "CSI u Ctrl-Backspace", "\x1b[127;5u", {"127,14"}},
        {"", "CSI u with the shifted key as a second value", "\x1b[97:65;2u", {"65,30"}},
        {"", "CSI u release events are releases, no keystrokes", "\x1b[97;5:3u", {"release 30"}},
        {"", "CSI u key of the private area", "\x1b[57399u", {}},
    });
}

// Home and End come as ESC [1~ and ESC [4~ here, while the other modified keys have xterm's form.
// Ctrl-F5 is 98, four on from Ctrl-F1's 94.
TEST(KeyDecoder, TmuxKeys) {
    Check({
        {"tmux-256color", "arrows in keypad mode", "\x1bOA\x1bOD", {"0,72", "0,75"}},
        {"tmux-256color", "Home and End", "\x1b[1~\x1b[4~", {"0,71", "0,79"}},
        {"tmux-256color", "Ctrl-Left and Ctrl-Right", "\x1b[1;5D\x1b[1;5C", {"0,115", "0,116"}},
        {"tmux-256color", "F1 and Shift-F1", "\x1bOP\x1b[1;2P", {"0,59", "0,84"}},
        {"tmux-256color", "Ctrl-F5", "\x1b[15;5~", {"0,98"}},
        {"tmux-256color", "Alt-a then PgDn", "\x1b" "a\x1b[6~", {"0,30", "0,81"}},
        {"screen", "Home and End", "\x1b[1~\x1b[4~", {"0,71", "0,79"}},
    });
}

// The console names its shifted function keys F13 to F20 from Shift-F3 on, so ESC [25~ is 84 + 2 =
// 86 and ESC [34~ is 84 + 9 = 93. That differs from the twelve keys a level that the terminfo test
// at the end expects, so the same bytes mean different keys on different terminals. ESC Tab is
// Shift-Tab only here; without this terminal's table it is Alt-Tab and dropped.
TEST(KeyDecoder, LinuxConsoleKeys) {
    Check({
        {"linux", "arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {"0,72", "0,80", "0,77", "0,75"}},
        {"linux", "F1 to F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {"0,59", "0,60", "0,61", "0,62", "0,63"}},
        {"linux", "F6 and F12", "\x1b[17~\x1b[24~", {"0,64", "0,134"}},
        {"linux", "Shift-F3 and Shift-F10 come as F13 and F20", "\x1b[25~\x1b[34~", {"0,86", "0,93"}},
        {"linux", "Home End Ins Del", "\x1b[1~\x1b[4~\x1b[2~\x1b[3~", {"0,71", "0,79", "0,82", "0,83"}},
        {"linux", "Shift-Tab as ESC Tab", "\x1b\t", {"0,15"}},
        {"linux", "Alt-k", "\x1bk", {"0,37"}},
        {"", "the F-keys of the console are known without its terminfo too", "\x1b[[A", {"0,59"}},
    });
}

// The editor's keys as each terminal sends them: Alt with a letter as ESC and the letter (with
// Shift or Caps Lock the capital), Ctrl-Y and Ctrl-Q as control bytes (flow control is off), the
// grey keys by the terminal's own sequences. The Linux console sends Ctrl-Left and Ctrl-Right as
// plain Left and Right, so there they are no keys of their own.
TEST(KeyDecoder, EveryKeyOfTheEditorOnEveryTerminal) {
    // One key in the bytes of four terminals, all of which must lead to the same pair.
    struct EditorKey {
        const char* Name;
        std::string Xterm, Tmux, Screen, Linux;  // "" where the terminal does not send it distinctly
        const char* Expected;
    };
    const EditorKey keys[] = {
        {"Alt-P", "\x1bp", "\x1bp", "\x1bp", "\x1bp", "0,25"},
        {"Alt-Shift-P", "\x1bP", "\x1bP", "\x1bP", "\x1bP", "0,25"},
        {"Alt-S", "\x1bs", "\x1bs", "\x1bs", "\x1bs", "0,31"},
        {"Alt-Shift-S", "\x1bS", "\x1bS", "\x1bS", "\x1bS", "0,31"},
        {"Alt-H", "\x1bh", "\x1bh", "\x1bh", "\x1bh", "0,35"},
        {"Alt-Shift-H", "\x1bH", "\x1bH", "\x1bH", "\x1bH", "0,35"},
        {"Alt-J", "\x1bj", "\x1bj", "\x1bj", "\x1bj", "0,36"},
        {"Alt-Shift-J", "\x1bJ", "\x1bJ", "\x1bJ", "\x1bJ", "0,36"},
        {"Alt-R", "\x1br", "\x1br", "\x1br", "\x1br", "0,19"},
        {"Alt-Shift-R", "\x1bR", "\x1bR", "\x1bR", "\x1bR", "0,19"},
        {"Alt-X", "\x1bx", "\x1bx", "\x1bx", "\x1bx", "0,45"},
        {"Alt-Shift-X", "\x1bX", "\x1bX", "\x1bX", "\x1bX", "0,45"},
        {"Ctrl-Y", "\x19", "\x19", "\x19", "\x19", "25,21"},
        {"Ctrl-Q", "\x11", "\x11", "\x11", "\x11", "17,16"},
        {"Ctrl-Left", "\x1b[1;5D", "\x1b[1;5D", "\x1b[1;5D", "", "0,115"},
        {"Ctrl-Right", "\x1b[1;5C", "\x1b[1;5C", "\x1b[1;5C", "", "0,116"},
        {"Ins", "\x1b[2~", "\x1b[2~", "\x1b[2~", "\x1b[2~", "0,82"},
        {"Del", "\x1b[3~", "\x1b[3~", "\x1b[3~", "\x1b[3~", "0,83"},
        {"Home", "\x1bOH", "\x1b[1~", "\x1b[1~", "\x1b[1~", "0,71"},
        {"End", "\x1bOF", "\x1b[4~", "\x1b[4~", "\x1b[4~", "0,79"},
        {"PgUp", "\x1b[5~", "\x1b[5~", "\x1b[5~", "\x1b[5~", "0,73"},
        {"PgDn", "\x1b[6~", "\x1b[6~", "\x1b[6~", "\x1b[6~", "0,81"},
    };
    for (const EditorKey& key : keys) {
        // Pairs each terminal's name with its bytes. The pointers reach into the row, which
        // outlives the loop over them.
        const std::pair<const char*, const std::string*> sent[] = {
            {"xterm-256color", &key.Xterm}, {"tmux-256color", &key.Tmux}, {"screen", &key.Screen}, {"linux", &key.Linux}};
        for (const auto& [term, bytes] : sent) {
            if (bytes->empty()) continue;
            // Alone, and between two typed keys as it would come in the middle of typing.
            EXPECT_EQ(Decode(*bytes, KeysOf(term)), std::vector<std::string>{key.Expected}) << term << ": " << key.Name;
            // The typed neighbours show that a sequence takes neither too few bytes nor too many.
            // This matters for Alt-Shift-P and Alt-Shift-X, whose ESC P and ESC X also open
            // strings: the b after them has to come out as a key, 98,48.
            EXPECT_EQ(Decode("a" + *bytes + "b", KeysOf(term)), (std::vector<std::string>{"97,30", key.Expected, "98,48"}))
                << term << ": " << key.Name << " between typed keys";
        }
    }
}

// A second ESC is taken as Alt only when a whole sequence follows it. Before an ordinary key the
// first ESC is the Esc key, and the second makes the Alt: ESC ESC x is 27,1 and then 0,45.
TEST(KeyDecoder, AltByAnEscapeBeforeTheSequence) {
    Check({
        {"", "Alt-F1", "\x1b\x1bOP", {"0,104"}},
        {"", "Alt-Up has no PC code", "\x1b\x1b[A", {}},
        {"", "Esc, then Alt with a key", "\x1b\x1bx", {"27,1", "0,45"}},
    });
}

// What is not understood has to go up to its final byte, or its tail would be typed into the
// program: the reply ESC [?1;2c leaves only the a that follows. The final byte counts even after
// 80 digits. A control byte or an ESC inside a sequence is not part of it and is decoded afresh.
TEST(KeyDecoder, UnknownSequencesGoWhole) {
    Check({
        {"", "device attributes reply", "\x1b[?1;2c" "a", {"97,30"}},
        {"", "bracketed paste marks", "\x1b[200~x\x1b[201~", {"120,45"}},
        {"", "a key number nobody uses", "\x1b[99~\x1b[1;5X", {}},
        {"", "keypad 5 without Num Lock", "\x1bOE\x1b[E", {}},
        {"", "an intermediate byte", "\x1b[2 q", {}},
        {"", "an unfinished sequence goes after the delay", "\x1b[1;5", {}},
        {"", "a control byte inside a sequence ends it and counts", "\x1b[1\x03", {"3,46"}},
        {"", "an ESC inside a sequence starts the next", "\x1b[1;\x1b[B", {"0,80"}},
        {"", "a sequence too long to be a key", "\x1b[" + std::string(80, '1') + "~z", {"122,44"}},
    });
}

// Strings such as window titles end with BEL or ESC backslash and are dropped with everything in
// them, so the letters of a title never act as keys. The openers ESC P and ESC X are also
// Alt-Shift-P and Alt-Shift-X. With no string end in sight they count as those keys, and the
// letters after them as typed.
TEST(KeyDecoder, StringsFromTheTerminalGoWholeAndAreNoKeys) {
    Check({
        {"", "a window title ended by BEL", "\x1b]0;quit dpeq\x07" "a", {"97,30"}},
        {"", "a window title ended by ESC backslash", "\x1b]2;dpeq\x1b\\" "b", {"98,48"}},
        {"", "device control, privacy message, application command, start of string",
         "\x1bP1$r0m\x1b\\\x1b^pq\x1b\\\x1b_dq\x1b\\\x1bXq\x07" "c", {"99,46"}},
        {"", "an ESC that is no string end ends it and starts the next", "\x1b]0;q\x1b[B", {"0,80"}},
        {"", "a string without its end goes after the delay", "\x1b]0;quit", {}},
        {"", "a string too long is dropped as it stands", "\x1b]" + std::string(5000, 'q'), {}},
        {"", "ESC P and ESC X alone are Alt-P and Alt-X", "\x1bP\x1bX", {"0,25", "0,45"}},
        {"", "and so with keys typed ahead but no string end", "\x1bPq\x1bXy", {"0,25", "113,16", "0,45", "121,21"}},
        {"", "so are the others' openers with Alt", "\x1b^\x1b_", {"0,125", "0,130"}},
    });
    // ESC P followed by its bytes a read later is Alt-P, then what was typed.
    const KeyTable none;
    // The last argument says that only the first two bytes came in one read. ESC P is then settled
    // at once, although more may come, and the q is left for the next call.
    const DecodedInput altP = DecodeInput("\x1bPq", true, none, 2);
    EXPECT_EQ(altP.What, DecodedInput::Kind::Key);
    EXPECT_EQ(altP.Length, 2u);
}

// With more to come, a beginning that could still grow must be Incomplete, or its first bytes
// would be taken for keys. The list has one of each sort: escape sequences, an SGR report without
// its row, an X10 report one byte short and a character missing its third byte.
TEST(KeyDecoder, WaitsForTheRestOfASequence) {
    const KeyTable none;
    for (const std::string_view start : {"\x1b", "\x1b[", "\x1b[1;", "\x1bO", "\x1b[<0;10", "\x1b[M !", "\xe2\x95"}) {
        // The message leaves out the first byte, which is an ESC in all rows but the last.
        EXPECT_EQ(DecodeInput(start, true, none).What, DecodedInput::Kind::Incomplete) << start.substr(1);
    }
    // A complete sequence never waits for the delay.
    const DecodedInput whole = DecodeInput("\x1b[1;5D", true, none);
    EXPECT_EQ(whole.What, DecodedInput::Kind::Key);
    EXPECT_EQ(whole.Length, 6u);
    // Nor does a prefix that only the terminfo table knows once it is complete.
    EXPECT_EQ(DecodeInput("\x1b\t", true, KeysOf("linux")).What, DecodedInput::Kind::Key);
}

// Reads at virtual times (microseconds), decoded as the host does: at each read and whenever the
// escape delay of what waits runs out.
struct TimedRead {
    // Counted from the start of the case; the reads of a case must stand in rising order.
    int64_t AtMicros;
    std::string Bytes;
};

// Runs reads through PendingInput on a clock that exists only as numbers, so delays are exact and
// no test has to sleep. Deadlines that pass between two reads are worked off first, then the new
// bytes are added and decoded. What comes out is one list over all reads.
std::vector<std::string> DecodeTimed(const std::vector<TimedRead>& reads, int64_t escDelayMicros = DefaultEscDelayMicros) {
    PendingInput input;
    input.EscDelayMicros = escDelayMicros;
    const KeyTable& keys = KeysOf("xterm-256color");
    std::vector<DecodedInput> decoded;
    auto decideUntil = [&](int64_t now) {
        // A negative deadline means that nothing is waiting. Each decision is made at the time it
        // fell due and not at now, and the deadline is asked for again after it, since the bytes
        // left may wait in their turn.
        for (int64_t due = DecisionDeadline(input); due >= 0 && due <= now; due = DecisionDeadline(input)) {
            const std::size_t before = input.Bytes.size();
            DecodeReady(input, due, keys, decoded);
            // When a decision takes no bytes the deadline may stay as it was, and the loop would
            // not end.
            if (input.Bytes.size() == before) break;
        }
    };
    for (const TimedRead& read : reads) {
        // This has to come before AddRead. With an ESC at 0 and "[D" at 150000, the deadline at
        // 100000 has passed, so the ESC becomes the Esc key; added first, the bytes would join it
        // as Left.
        decideUntil(read.AtMicros);
        AddRead(input, read.Bytes, read.AtMicros);
        DecodeReady(input, read.AtMicros, keys, decoded);
    }
    // After the last read time runs on without end, so all that still waits is decided and the
    // input must be empty.
    decideUntil(std::numeric_limits<int64_t>::max());
    EXPECT_TRUE(input.Bytes.empty());
    std::vector<std::string> out;
    for (const DecodedInput& d : decoded) out.push_back(Described(d));
    return out;
}

TEST(KeyDecoder, SequencesSplitByASlowLinkJoinWithinTheEscapeDelay) {
    // The default delay is 100 ms. Sequences join across reads within it, as Ctrl-Left does with
    // its last byte 90 ms after the ESC. A plain key does not join: y comes only 15 ms after the
    // ESC and is still typed, because Alt needs both bytes in the same read. A sequence left
    // unfinished falls apart into Esc and typed characters, so ESC and a later "[" are 27,1 and
    // 91,26.
    const struct {
        const char* What;
        std::vector<TimedRead> Reads;
        std::vector<std::string> Expected;
    } cases[] = {
        {"Left, its ESC 5 ms ahead", {{0, "\x1b"}, {5000, "[D"}}, {"0,75"}},
        {"Left, its ESC 30 ms ahead", {{0, "\x1b"}, {30000, "[D"}}, {"0,75"}},
        {"F2 by SS3, 30 ms apart", {{0, "\x1b"}, {30000, "OQ"}}, {"0,60"}},
        {"Ctrl-Left in four pieces", {{0, "\x1b"}, {20000, "["}, {40000, "1;5"}, {90000, "D"}}, {"0,115"}},
        {"ESC [ together, the rest later", {{0, "\x1b["}, {60000, "1;5D"}}, {"0,115"}},
        {"too late: Esc, then what came is typed", {{0, "\x1b"}, {150000, "[D"}}, {"27,1", "91,26", "68,32"}},
        {"ESC [ too late to complete: Esc and [", {{0, "\x1b"}, {50000, "["}}, {"27,1", "91,26"}},
        {"a quick Esc, Y stays Esc, then Y", {{0, "\x1b"}, {15000, "y"}}, {"27,1", "121,21"}},
        {"ESC and Y together are Alt-Y", {{0, "\x1by"}}, {"0,21"}},
        {"Esc alone is the Esc key after the delay", {{0, "\x1b"}}, {"27,1"}},
        {"Esc, then Esc", {{0, "\x1b"}, {40000, "\x1b"}}, {"27,1", "27,1"}},
        {"a key, then an ESC alone at the end of its read", {{0, "a\x1b"}, {30000, "[A"}}, {"97,30", "0,72"}},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeTimed(c.Reads), c.Expected) << c.What;
    // ESCDELAY as the user sets it: 300 ms joins what the default would split.
    EXPECT_EQ(DecodeTimed({{0, "\x1b"}, {200000, "[D"}}, EscDelayFrom("300")), (std::vector<std::string>{"0,75"}));
}

// The value is in milliseconds and the result in microseconds, so "25" gives 25000. Zero is a
// valid setting and means no waiting. A missing, empty, negative or unreadable value falls back to
// the default.
TEST(KeyDecoder, EscapeDelayFromTheEnvironment) {
    EXPECT_EQ(EscDelayFrom(nullptr), 100000);
    EXPECT_EQ(EscDelayFrom(""), 100000);
    EXPECT_EQ(EscDelayFrom("25"), 25000);
    EXPECT_EQ(EscDelayFrom("0"), 0);
    EXPECT_EQ(EscDelayFrom("fast"), 100000);
    EXPECT_EQ(EscDelayFrom("-5"), 100000);
    EXPECT_EQ(EscDelayFrom("99999999999"), 10000000) << "capped at ten seconds";
}

// The button number is a set of bits: the low two name the button, 4, 8 and 16 are modifiers and
// are ignored, 32 is motion and 64 the wheel. So 35 is 32 + 3, motion with no button down, and 65
// is 64 + 1, the wheel downwards. X10 sends each value as one character with 32 added: "C" is 67 -
// 32 = 35 again, and "!" is column or row 1. Its releases are all button 3, so they do not say
// which button came up.
TEST(KeyDecoder, MouseReports) {
    Check({
        {"", "SGR left press and release", "\x1b[<0;10;5M\x1b[<0;10;5m", {"press 0 at 10,5", "release 0 at 10,5"}},
        {"", "SGR right press", "\x1b[<2;3;4M", {"press 2 at 3,4"}},
        {"", "SGR motion without and with a button", "\x1b[<35;11;5M\x1b[<32;12;5M", {"motion 3 at 11,5", "motion 0 at 12,5"}},
        {"", "SGR wheel", "\x1b[<64;1;1M\x1b[<65;1;2M", {"wheel-up 0 at 1,1", "wheel-down 1 at 1,2"}},
        {"", "SGR beyond column 223", "\x1b[<0;300;60M", {"press 0 at 300,60"}},
        {"", "SGR with Ctrl held", "\x1b[<16;2;2M", {"press 0 at 2,2"}},
        {"", "SGR sideways wheel and extra buttons", "\x1b[<66;1;1M\x1b[<128;1;1M", {}},
        {"", "X10 press and release", "\x1b[M !!\x1b[M#!!", {"press 0 at 1,1", "release 3 at 1,1"}},
        {"", "X10 motion and wheel", "\x1b[MC\"!\x1b[Ma!!", {"motion 3 at 2,1", "wheel-down 1 at 1,1"}},
        {"", "X10 cut short", "\x1b[M !", {}},
    });
}

TEST(KeyDecoder, AnyBytesDecodeToTheEndAndEveryKeyIsAPcKey) {
    // Line noise, pastes of binary files: every step takes bytes, nothing waits forever, and what
    // comes out is a keystroke the PC could have made.
    std::mt19937 random(437);
    // Bytes that open, continue or end sequences, strings and characters. Two out of three bytes
    // are drawn from here, because purely random ones would seldom get deep into a sequence.
    const std::string alphabet = "\x1b[O;:<Mm~u0123456789aZ\x7f\x03\xc3\xa9\xe2\x95\x94\x80\xff]PX^_\\\x07";
    const KeyTable& keys = KeysOf("xterm-256color");
    for (int round = 0; round < 3000; ++round) {
        std::string bytes(1 + random() % 24, ' ');
        for (char& c : bytes) c = random() % 3 == 0 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
        std::size_t at = 0;
        int steps = 0;
        while (at < bytes.size()) {
            // As they came: in one read, or the first byte of each step alone or with one more.
            const std::size_t together = round % 3 == 0 ? std::string_view::npos : static_cast<std::size_t>(round % 3);
            const DecodedInput decoded = DecodeInput(std::string_view(bytes).substr(at), false, keys, together);
            ASSERT_NE(decoded.What, DecodedInput::Kind::Incomplete) << "nothing more comes";
            // Taking no bytes would keep this loop at the same place, and taking more than there
            // are would put the next substr out of range; hence ASSERT, which ends the test, and
            // not EXPECT.
            ASSERT_GT(decoded.Length, 0u);
            ASSERT_LE(at + decoded.Length, bytes.size());
            if (decoded.What == DecodedInput::Kind::Key && decoded.Action == KeyAction::Release) {
                EXPECT_NE(decoded.MakeCode, 0) << "a release names its key";
            } else if (decoded.What == DecodedInput::Kind::Key) {
                const PcKey& key = decoded.Key;
                EXPECT_TRUE(key.Valid);
                EXPECT_TRUE(key.Character != 0 || key.ScanCode != 0);
            }
            at += decoded.Length;
            // A round has at most 24 bytes and a step takes at least one, so the bound is never
            // near unless the position stops moving.
            ASSERT_LT(++steps, 100);
        }
    }
}

// The key events of the forms that tell presses from releases: "press 65,30 (30)" is the BIOS pair
// (65, 30) of the key of make code 30, "repeat ..." its repeat, "release 30" its release.
std::vector<std::string> KeyEvents(std::string_view bytes) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < bytes.size();) {
        // Nothing more is to come and no terminfo table is given, so the bytes of a case must be
        // complete and known by the general rules.
        const DecodedInput decoded = DecodeInput(bytes.substr(at), false, KeyTable{});
        at += decoded.Length;
        if (decoded.What == DecodedInput::Kind::Dropped) continue;
        // Releases and reports other than keys already have their full text from Described; only
        // presses and repeats need the action and the make code added.
        if (decoded.What != DecodedInput::Kind::Key || decoded.Action == KeyAction::Release) {
            out.push_back(Described(decoded));
            continue;
        }
        const char* action = decoded.Action == KeyAction::Repeat ? "repeat " : "press ";
        out.push_back(action + Described(decoded) + " (" + std::to_string(decoded.MakeCode) + ")");
    }
    return out;
}

// Like Case, but without a terminal: these forms need no terminfo.
struct EventCase {
    const char* What;
    std::string Bytes;
    std::vector<std::string> Expected;
};

TEST(KeyDecoder, KittyKeyboardProtocol) {
    // As kitty sends them with the flags 27: every key as CSI u, the event after the modifiers, the
    // text the key types last.
    const EventCase cases[] = {
        {"a pressed, repeated, released",
         "\x1b[97;;97u\x1b[97;1:2;97u\x1b[97;1:3u",
         {"press 97,30 (30)", "repeat 97,30 (30)", "release 30"}},
        {"Shift-1 types !: the Shift key itself is no PC key",
         "\x1b[57441;2u\x1b[49;2;33u\x1b[49;2:3u\x1b[57441;2:3u",
         {"press 33,2 (2)", "release 2"}},
        {"Shift-a", "\x1b[97;2;65u", {"press 65,30 (30)"}},
        {"Caps Lock: the text decides", "\x1b[97;65;65u\x1b[49;65;49u", {"press 65,30 (30)", "press 49,2 (2)"}},
        {"without text, the key code with Shift and Caps Lock",
         "\x1b[97;65u\x1b[97;66u\x1b[50;2u\x1b[49;65u",
         {"press 65,30 (30)", "press 97,30 (30)", "press 64,3 (3)", "press 49,2 (2)"}},
        {"a repeat with Shift gone down meanwhile is the same key", "\x1b[97;2:2;65u", {"repeat 65,30 (30)"}},
        {"Ctrl-C and the space bar",
         "\x1b[99;5u\x1b[32;;32u\x1b[32;1:3u",
         {"press 3,46 (46)", "press 32,57 (57)", "release 57"}},
        {"Enter, Esc and Backspace as CSI u",
         "\x1b[13u\x1b[13;1:3u\x1b[27u\x1b[127;1:3u",
         {"press 13,28 (28)", "release 28", "press 27,1 (1)", "release 14"}},
        {"Up in its legacy form with events",
         "\x1b[A\x1b[1;1:2A\x1b[1;1:3A",
         {"press 0,72 (72)", "repeat 0,72 (72)", "release 72"}},
        {"F1 and F12",
         "\x1b[P\x1b[1;1:3P\x1b[24~\x1b[24;1:3~",
         {"press 0,59 (59)", "release 59", "press 0,134 (88)", "release 88"}},
        {"a layout's own key types a note, but is no key of the PC", "\x1b[233;2;50u\x1b[233;2:3u", {"press 50,3 (0)"}},
        {"a character beyond ASCII in code page 437", "\x1b[246;;246u", {"press 148,0 (0)"}},
        {"the focus reports", "\x1b[O\x1b[I", {"focus out", "focus in"}},
    };
    for (const EventCase& c : cases) EXPECT_EQ(KeyEvents(c.Bytes), c.Expected) << c.What;
    // These bytes alone do not promise a release, so a single press decoded from them must not
    // claim it.
    EXPECT_FALSE(DecodeInput("\x1b[97;;97u", false, KeyTable{}).ReleaseReported) << "only the host knows kitty's";
}

TEST(KeyDecoder, Win32InputMode) {
    // CSI Vk ; Sc ; Uc ; Kd ; Cs ; Rc _ as Windows Terminal sends them; a key held down comes down
    // again and again.
    const EventCase cases[] = {
        {"a down, held, up",
         "\x1b[65;30;97;1;0;1_\x1b[65;30;97;1;0;1_\x1b[65;30;97;0;0;1_",
         {"press 97,30 (30)", "press 97,30 (30)", "release 30"}},
        {"Shift-1: the Shift key goes up as a key",
         "\x1b[16;42;0;1;16;1_\x1b[49;2;33;1;16;1_\x1b[49;2;33;0;16;1_\x1b[16;42;0;0;0;1_",
         {"press 33,2 (2)", "release 2", "release 42"}},
        {"Caps Lock", "\x1b[65;30;65;1;128;1_", {"press 65,30 (30)"}},
        {"Ctrl-C", "\x1b[67;46;3;1;8;1_", {"press 3,46 (46)"}},
        {"AltGr is Ctrl with Alt: the character typed", "\x1b[81;16;64;1;9;1_", {"press 64,3 (16)"}},
        {"Alt-x", "\x1b[88;45;120;1;2;1_", {"press 0,45 (45)"}},
        {"Up, an enhanced key", "\x1b[38;72;0;1;256;1_\x1b[38;72;0;0;256;1_", {"press 0,72 (72)", "release 72"}},
        {"F1, and Ctrl-2 without a character",
         "\x1b[112;59;0;1;0;1_\x1b[50;3;0;1;8;1_",
         {"press 0,59 (59)", "press 0,3 (3)"}},
        {"the last values left out", "\x1b[65;30;97;1_", {"press 97,30 (30)"}},
    };
    for (const EventCase& c : cases) EXPECT_EQ(KeyEvents(c.Bytes), c.Expected) << c.What;
    // This form tells ups from downs by itself, so the decoder can promise the release without the
    // host.
    EXPECT_TRUE(DecodeInput("\x1b[65;30;97;1;0;1_", false, KeyTable{}).ReleaseReported);
}

// The tracker keeps the last position and the buttons that are down, and turns each report into
// the events that differ from them. Nine reports follow the first one here, and they give eight
// events.
TEST(KeyDecoder, MouseTrackerMakesDeltasButtonsAndWheel) {
    MouseTracker tracker;
    std::vector<InputEvent> events;
    auto report = [&](MouseReport::Action action, uint8_t button, int column, int row) {
        MouseReport r;
        r.What = action;
        r.Button = button;
        r.Column = column;
        r.Row = row;
        TrackMouse(tracker, r, events);
    };
    using A = MouseReport::Action;
    // Without an earlier position there is nothing to measure a movement from.
    report(A::Motion, 3, 40, 12);  // the first report only tells where the mouse is
    EXPECT_TRUE(events.empty());
    report(A::Motion, 3, 43, 10);
    report(A::Press, 0, 43, 10);
    report(A::Release, 0, 43, 10);
    report(A::Press, 1, 43, 10);   // the middle button: the PC's mouse has none
    // One report gives two events, the move first and then the button, so the press happens where
    // the mouse already is: from 43,10 to 41,11 is -2 and +1.
    report(A::Press, 2, 41, 11);
    report(A::Release, 3, 41, 11); // X10 does not say which: all that are down come up
    report(A::WheelUp, 0, 41, 11);
    report(A::WheelDown, 1, 41, 11);
    report(A::Release, 0, 41, 11); // a release of a button that is not down is no event
    ASSERT_EQ(events.size(), 8u);
    auto is = [](const InputEvent& e, InputEvent::Kind kind) { return e.What == kind; };
    EXPECT_TRUE(is(events[0], InputEvent::Kind::MouseMove));
    EXPECT_EQ(events[0].CellsRight, 3);
    EXPECT_EQ(events[0].CellsDown, -2);
    EXPECT_TRUE(is(events[1], InputEvent::Kind::MouseButton) && events[1].Button == 0 && events[1].Pressed);
    EXPECT_TRUE(is(events[2], InputEvent::Kind::MouseButton) && events[2].Button == 0 && !events[2].Pressed);
    EXPECT_TRUE(is(events[3], InputEvent::Kind::MouseMove) && events[3].CellsRight == -2 && events[3].CellsDown == 1);
    // The report's button 2 is the PC's button 1, the right one; the report's button 1, the middle
    // one, made no event.
    EXPECT_TRUE(is(events[4], InputEvent::Kind::MouseButton) && events[4].Button == 1 && events[4].Pressed);
    EXPECT_TRUE(is(events[5], InputEvent::Kind::MouseButton) && events[5].Button == 1 && !events[5].Pressed);
    // Up is -1 and down +1, the same direction as rows, which grow downwards.
    EXPECT_TRUE(is(events[6], InputEvent::Kind::MouseWheel) && events[6].WheelNotches == -1);
    EXPECT_TRUE(is(events[7], InputEvent::Kind::MouseWheel) && events[7].WheelNotches == 1);
}

TEST(KeyDecoder, TerminfoTableNamesTheModifiedKeys) {
    // A terminal of its own kind: rxvt's Ctrl-Left is ESC O d, which no general rule knows.
    const std::map<std::string, std::string> capabilities = {
        {"kLFT5", "\x1bOd"}, {"kRIT5", "\x1bOc"}, {"kf13", "\x1b[25~"}, {"kf25", "\x1b[1;5P"},
        {"kf21", "\x1b[23$"}, {"kbs", "\x7f"}, {"kf1", "\x1b[11~"},
    };
    // Takes the place of the terminfo lookup: a name that is not in the map gives an empty string,
    // which must not become an entry of the table.
    const KeyTable keys = KeyTableFromTerminfo([&](const char* name) {
        const auto found = capabilities.find(name);
        return found == capabilities.end() ? std::string() : found->second;
    });
    EXPECT_EQ(Decode("\x1bOd\x1bOc", keys), (std::vector<std::string>{"0,115", "0,116"}));
    // F13 is the first key of the second dozen, so it is Shift-F1 with code 84; F25 is the first
    // of the third, Ctrl-F1 with 94.
    EXPECT_EQ(Decode("\x1b[25~\x1b[1;5P", keys), (std::vector<std::string>{"0,84", "0,94"}));  // twelve a level
    EXPECT_EQ(Decode("\x1b[11~", keys), (std::vector<std::string>{"0,59"}));
    // The Backspace capability above is the single byte 7F. In the table it would take that byte
    // away from the rules for typed characters, so it has to be left out.
    for (const KeySequence& entry : keys) EXPECT_GE(entry.Bytes.size(), 2u) << "single bytes stay typed characters";
}

}  // namespace
