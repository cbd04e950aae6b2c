// A virtual console's keyboard in medium-raw mode, through a console of the test's own: its mode
// given back, and key codes decoded by a keymap as loadkeys gives a US keyboard.
#include <gtest/gtest.h>

#include <linux/kd.h>
#include <linux/keyboard.h>
#include <map>
#include <string>
#include <vector>

#include "platform/terminal/console_keyboard.h"

namespace {

// The kernel numbers its keymap tables by modifier bits: Shift is bit 0, Ctrl bit 2 and Alt bit 3.
// Tables of several modifiers would be sums, such as 5 for Shift with Ctrl, and are not filled
// here.
constexpr int Plain = 0, ShiftTable = 1, CtrlTable = 4, AltTable = 8;

// Stands in for a console with state the tests set directly. The keyboard code reads its mode,
// locks and keymap through the four overrides, and a test looks at Mode and ModesSet afterwards.
class FakeConsole final : public ConsoleDevice {
public:
    bool IsConsole = true;
    int Mode = K_UNICODE;
    int Locks = 0;
    // In the order they were set, so that a mode set once too often shows.
    std::vector<int> ModesSet;
    std::map<std::pair<int, int>, uint16_t> Keymap;  // (table, key code)

    bool KeyboardMode(int& mode) override {
        if (!IsConsole) return false;
        mode = Mode;
        return true;
    }
    bool SetKeyboardMode(int mode) override {
        ModesSet.push_back(mode);
        Mode = mode;
        return true;
    }
    bool KeymapEntry(int table, int keyCode, uint16_t& value) override {
        const auto found = Keymap.find({table, keyCode});
        // A key code missing from the plain table reads as a hole, in another table as a map that
        // does not exist. Both count as successful reads.
        value = found != Keymap.end() ? found->second : (table == 0 ? K_HOLE : K_NOSUCHMAP);
        return true;
    }
    bool LockKeys(int& flags) override {
        flags = Locks;
        return true;
    }

    FakeConsole() {
        // Fills one key in all four tables. For 'a' these are the letter 97, the letter 65, the
        // control character 1 and Meta with 97. KT_LETTER rather than KT_LATIN marks the keys that
        // Caps Lock turns.
        auto letter = [this](int code, char c) {
            Keymap[{Plain, code}] = static_cast<uint16_t>(K(KT_LETTER, c));
            Keymap[{ShiftTable, code}] = static_cast<uint16_t>(K(KT_LETTER, c - 'a' + 'A'));
            Keymap[{CtrlTable, code}] = static_cast<uint16_t>(K(KT_LATIN, c - 'a' + 1));
            Keymap[{AltTable, code}] = static_cast<uint16_t>(K(KT_META, c));
        };
        letter(30, 'a');
        letter(46, 'c');
        Keymap[{Plain, 2}] = K(KT_LATIN, '1');
        Keymap[{ShiftTable, 2}] = K(KT_LATIN, '!');
        Keymap[{Plain, 57}] = K(KT_LATIN, ' ');
        // Unicode entries are stored with 0xF000 flipped in: 0xF0F6 gives U+00F6, which is 148 in
        // code page 437.
        Keymap[{Plain, 39}] = 0xF0F6;  // a German keymap's o umlaut, as Unicode
        // These keys stand in every table, so they are found whichever modifier is down at the
        // time.
        for (const int table : {Plain, ShiftTable, CtrlTable, AltTable}) {
            Keymap[{table, 42}] = K_SHIFT;
            Keymap[{table, 29}] = K_CTRL;
            Keymap[{table, 56}] = K_ALT;
            Keymap[{table, 58}] = K_CAPS;
            Keymap[{table, 103}] = K_UP;
            Keymap[{table, 59}] = K_F1;
            Keymap[{table, 28}] = K_ENTER;
        }
        Keymap[{ShiftTable, 59}] = K(KT_FN, 10);  // Shift-F1 is F11 on the console
    }
};

// "press 97,30 (30)", "repeat ...", "release 30", as in the key decoder's tables.
std::vector<std::string> Decoded(ConsoleKeyboard& keyboard, const std::vector<std::string>& reads) {
    std::vector<std::string> out;
    for (const std::string& read : reads) {
        std::vector<InputEvent> events;
        // The keyboard lives across the reads, so held modifiers, Caps Lock and a key code cut in
        // two carry over, while the events start empty for each read.
        DecodeConsoleKeys(keyboard, read, events);
        for (const InputEvent& e : events) {
            if (e.What == InputEvent::Kind::KeyRelease) {
                out.push_back("release " + std::to_string(e.MakeCode));
                continue;
            }
            EXPECT_TRUE(e.ReleaseFollows);
            out.push_back(std::string(e.Repeat ? "repeat " : "press ") + std::to_string(e.Character) + "," +
                          std::to_string(e.ScanCode) + " (" + std::to_string(e.MakeCode) + ")");
        }
    }
    return out;
}

TEST(ConsoleKeyboard, TheModeIsGivenBackAsItWas) {
    FakeConsole console;
    // Unlike the fake's default, so a fixed mode set on leaving would be noticed.
    console.Mode = K_XLATE;
    ConsoleKeyboard keyboard;
    ASSERT_TRUE(OpenConsoleKeyboard(console, keyboard));
    EXPECT_TRUE(console.ModesSet.empty()) << "the keymap is read before the mode changes";
    EnterMediumRaw(console, keyboard, -1);
    EXPECT_EQ(console.Mode, K_MEDIUMRAW);
    LeaveMediumRaw(console, keyboard);
    // Leaving a second time must do nothing: the list below has one K_XLATE, not two.
    LeaveMediumRaw(console, keyboard);
    EXPECT_EQ(console.ModesSet, (std::vector<int>{K_MEDIUMRAW, K_XLATE}));

    FakeConsole pseudoTerminal;
    pseudoTerminal.IsConsole = false;
    EXPECT_FALSE(OpenConsoleKeyboard(pseudoTerminal, keyboard));
}

TEST(ConsoleKeyboard, KeyCodesByTheConsolesKeymap) {
    struct Case {
        const char* What;
        std::vector<std::string> Reads;
        std::vector<std::string> Expected;
    };
    // In medium-raw mode a byte is the key code, with the high bit set on release: 0x1e is 30
    // going down, 0x9e is 30 coming up. A code above 127 comes as a zero byte and two bytes of
    // seven bits each, so 0x81 0xc8 is 1 * 128 + 72 = 200. That key yields nothing, and the 0x1e
    // after it must still be read as a key of its own.
    const Case cases[] = {
        {"a pressed, repeated by the console, released",
         {"\x1e\x1e\x9e"},
         {"press 97,30 (30)", "repeat 97,30 (30)", "release 30"}},
        {"Shift-a and Shift-1",
         {"\x2a\x1e\x9e\x02\x82\xaa"},
         {"press 65,30 (30)", "release 30", "press 33,2 (2)", "release 2"}},
        {"Caps Lock turns letters only",
         {"\x3a\xba\x1e\x9e\x02\x82"},
         {"press 65,30 (30)", "release 30", "press 49,2 (2)", "release 2"}},
        {"Caps Lock with Shift", {"\x3a\xba\x2a\x1e"}, {"press 97,30 (30)"}},
        {"Ctrl-C is a key here", {"\x1d\x2e\xae\x9d"}, {"press 3,46 (46)", "release 46"}},
        {"Alt-c", {"\x38\x2e"}, {"press 0,46 (46)"}},
        {"the space bar, Enter", {"\x39\x1c"}, {"press 32,57 (57)", "press 13,28 (28)"}},
        {"Up: the console's key code 103 is the PC's 72", {"\x67\xe7"}, {"press 0,72 (72)", "release 72"}},
        {"F1, and Shift-F1 by the plain table",
         {"\x3b\xbb\x2a\x3b"},
         {"press 0,59 (59)", "release 59", "press 0,84 (59)"}},
        {"a character of the keymap beyond ASCII", {"\x27"}, {"press 148,0 (39)"}},
        {"a key code of three bytes, split over reads",
         {std::string(1, '\0'), "\x81\xc8", "\x1e"},
         {"press 97,30 (30)"}},
        {"a key without an entry", {"\x10\x90"}, {"release 16"}},
    };
    for (const Case& c : cases) {
        // A new console and keyboard for each case, as Shift or Caps Lock left on would change the
        // next one.
        FakeConsole console;
        ConsoleKeyboard keyboard;
        ASSERT_TRUE(OpenConsoleKeyboard(console, keyboard));
        EXPECT_EQ(Decoded(keyboard, c.Reads), c.Expected) << c.What;
    }
}

TEST(ConsoleKeyboard, CapsLockAsTheConsoleHadIt) {
    FakeConsole console;
    // No Caps Lock key is pressed in this test: the capital A can only come from the lock state
    // read on opening.
    console.Locks = K_CAPSLOCK;
    ConsoleKeyboard keyboard;
    ASSERT_TRUE(OpenConsoleKeyboard(console, keyboard));
    EXPECT_EQ(Decoded(keyboard, {"\x1e"}), (std::vector<std::string>{"press 65,30 (30)"}));
}

}  // namespace
