/*
 * Scripts key, mouse button, pointer and wheel events at fixed times on a ScriptedHost, lets the
 * key reader consume them, and compares what came back. Most tests go through ReadCodes, which
 * starts the reader inside host.Run and notes the code, the extended flag and the host's clock
 * after each read. Events must therefore be scripted before ReadCodes is called. The first two
 * tests need no host, since they check the translation table and the named constants directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/hardware/keyboard.h"
#include "platform/hardware/scan_codes.h"
#include "platform/testhost/scripted_host.h"
#include "toolkit/key_reader.h"

namespace {

// One read's result. AtMs is the time at which ReadKeyCode returned, not the time of the event: a
// button pressed at 100 is expected at 300.
struct Code {
    uint8_t Value;
    bool Extended;
    int64_t AtMs;
    // Compares the time too, so a right code that comes too early or too late fails the test.
    bool operator==(const Code&) const = default;
};

// Lets failure messages show the fields. The cast to int is needed because a uint8_t would be
// streamed as a character.
std::ostream& operator<<(std::ostream& out, const Code& c) {
    return out << "{" << int(c.Value) << (c.Extended ? " ext" : "") << " @" << c.AtMs << "}";
}

// Reads count codes after the key reader's start-up with the given column threshold.
std::vector<Code> ReadCodes(ScriptedHost& host, int count, int16_t columnThreshold = 1) {
    std::vector<Code> codes;
    host.Run([&] {
        InitKeyReader();
        // Set after the start-up, and just when a mouse was found, so
        // NoMouseDriverMeansKeyboardOnly can still expect a threshold of zero.
        if (KeyReader.MousePresent) KeyReader.MouseColumnThreshold = columnThreshold;
        for (int i = 0; i < count; ++i) {
            const uint8_t code = ReadKeyCode();
            // The flag and the clock are read after ReadKeyCode has returned, so they belong to
            // this code.
            codes.push_back({code, KeyReader.LastKeyExtended, host.NowMs()});
        }
    });
    return codes;
}

TEST(KeyReader, ScanCodeTranslation) {
    for (int s = 0; s < 256; ++s) {
        // The scan codes that move up by 128, for example 72 to 200. Gaps such as 26 to 29, 74 and
        // 76 fall through to 0, which means the key makes no code.
        const bool plus128 = (s >= 15 && s <= 25) || (s >= 30 && s <= 38) || (s >= 44 && s <= 50) ||
                             (s >= 59 && s <= 68) || (s >= 71 && s <= 73) || s == 75 || s == 77 ||
                             (s >= 79 && s <= 127);
        // The two rules overlap in their results: 137 + 6 and 15 + 128 are both 143, so a
        // translated code does not tell the key for certain.
        const int expected = plus128 ? s + 128 : (s >= 128 && s <= 140) ? s + 6 : 0;
        EXPECT_EQ(TranslateScanCode(static_cast<uint8_t>(s)), expected) << "scan code " << s;
    }
    // Keys that share codes, as the table has them.
    EXPECT_EQ(TranslateScanCode(Scan::CtrlF11), 143);
    EXPECT_EQ(TranslateScanCode(Scan::CtrlF12), 144);
    EXPECT_EQ(TranslateScanCode(Scan::AltF11), 145);
    EXPECT_EQ(TranslateScanCode(Scan::AltF12), 146);
    EXPECT_EQ(TranslateScanCode(Scan::Tab), 143);
}

// The codes the screens act on, from the letter and key names, against the key code table.
TEST(KeyReader, NamedCodesAreThoseOfTheTable) {
    struct Case {
        uint8_t Code;
        int Expected;
        const char* Key;
    };
    // Expected holds plain numbers rather than sums from the scan codes, so a changed constant in
    // KeyCode shows up here.
    const Case cases[] = {
        {KeyCode::AltE, 146, "Alt-E"}, {KeyCode::AltR, 147, "Alt-R"}, {KeyCode::AltT, 148, "Alt-T"},
        {KeyCode::AltO, 152, "Alt-O"}, {KeyCode::AltP, 153, "Alt-P"}, {KeyCode::AltS, 159, "Alt-S"},
        {KeyCode::AltD, 160, "Alt-D"}, {KeyCode::AltH, 163, "Alt-H"}, {KeyCode::AltJ, 164, "Alt-J"},
        {KeyCode::AltZ, 172, "Alt-Z"}, {KeyCode::AltX, 173, "Alt-X"}, {KeyCode::AltC, 174, "Alt-C"},
        {KeyCode::AltB, 176, "Alt-B"}, {KeyCode::AltN, 177, "Alt-N"}, {KeyCode::F1, 187, "F1"},
        {KeyCode::Home, 199, "Home"}, {KeyCode::Up, 200, "Up"}, {KeyCode::PgUp, 201, "PgUp"},
        {KeyCode::Left, 203, "Left"}, {KeyCode::Right, 205, "Right"}, {KeyCode::End, 207, "End"},
        {KeyCode::Down, 208, "Down"}, {KeyCode::PgDn, 209, "PgDn"}, {KeyCode::Ins, 210, "Ins"},
        {KeyCode::Del, 211, "Del"}, {KeyCode::CtrlLeft, 243, "Ctrl-Left"}, {KeyCode::CtrlRight, 244, "Ctrl-Right"},
        {KeyCode::CtrlEnd, 245, "Ctrl-End"}, {KeyCode::CtrlHome, 247, "Ctrl-Home"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.Code, c.Expected) << c.Key;
    // Every letter's name is the key that types it.
    const uint8_t letters[] = {Scan::A, Scan::B, Scan::C, Scan::D, Scan::E, Scan::F, Scan::G, Scan::H, Scan::I,
                               Scan::J, Scan::K, Scan::L, Scan::M, Scan::N, Scan::O, Scan::P, Scan::Q, Scan::R,
                               Scan::S, Scan::T, Scan::U, Scan::V, Scan::W, Scan::X, Scan::Y, Scan::Z};
    // Pairs the array with the alphabet by position, so the letters above must stay in order.
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(letters[i], ScanCodeOfCharacter(static_cast<uint8_t>('a' + i))) << static_cast<char>('A' + i);
}

TEST(KeyReader, CharactersExtendedKeysAndSwallowedOnes) {
    ScriptedHost host;
    host.Config.MouseDriverInstalled = false;
    host.TypeAt(10, "a");
    host.ExtendedKeyAt(20, 3);  // Ctrl-2: swallowed
    host.ExtendedKeyAt(30, Scan::Up);
    // The value equals the code of mouse button 0, and just the extended flag tells them apart:
    // false here, true for the button.
    host.KeyAt(40, 133, 0);  // a typed 133, from Alt and the keypad
    host.KeyAt(50, 27, Scan::Esc);
    // Five keystrokes are scripted but four codes are asked for, because scan code 3 translates to
    // 0 and is passed over.
    const std::vector<Code> codes = ReadCodes(host, 4);
    const std::vector<Code> expected = {{'a', false, 10}, {200, true, 30}, {133, false, 40}, {27, false, 50}};
    EXPECT_EQ(codes, expected);
}

TEST(KeyReader, SwallowedKeyWaitsForAKeystrokeNotTheMouse) {
    ScriptedHost host;
    host.ExtendedKeyAt(10, 3);
    host.MoveAt(20, 0, 5);  // after the swallowed key the mouse is no longer looked at
    host.TypeAt(30, "k");
    // Five rows down would make code 129 at 20 if the mouse were still looked at; the threshold
    // for going down is three.
    EXPECT_EQ(ReadCodes(host, 1), (std::vector<Code>{{'k', false, 30}}));
}

TEST(KeyReader, MouseButtonsPauseAndDrainPresses) {
    ScriptedHost host;
    host.ButtonAt(100, 0, true);
    host.ButtonAt(150, 0, false);
    host.ButtonAt(1000, 1, true);
    host.ButtonAt(1010, 1, false);
    host.ButtonAt(2000, 0, true);  // held: repeats every 200 ms
    const std::vector<Code> codes = ReadCodes(host, 4);
    // A press is returned after a pause of 200 ms, so 100 becomes 300. The release at 150 falls
    // inside the pause and does not cancel the code. The last press is not released, so it comes
    // back at 2200 and again at 2400.
    const std::vector<Code> expected = {{133, true, 300}, {132, true, 1200}, {133, true, 2200}, {133, true, 2400}};
    EXPECT_EQ(codes, expected);
}

TEST(KeyReader, BothButtonsMakeNoCode) {
    ScriptedHost host;
    host.ButtonAt(100, 0, true);
    // Scripted for the same millisecond as the other button, so the reader does not find one
    // button down alone.
    host.ButtonAt(100, 1, true);
    host.TypeAt(500, "z");
    EXPECT_EQ(ReadCodes(host, 1), (std::vector<Code>{{'z', false, 500}}));
}

TEST(KeyReader, MovementThresholds) {
    // Cells travelled from the parked pointer (column 39, row 12 from 0) and the code they make.
    struct Case {
        int Right, Down;
        int16_t ColumnThreshold;
        int Expected;  // 0: no code
    };
    // Going right or down takes two cells more than going left or up. With a column threshold of
    // 3, three cells left make 130, but four right make nothing and five right make 131.
    const Case cases[] = {
        {0, -1, 1, 128}, {0, 2, 1, 0},  {0, 3, 1, 129}, {-1, 0, 1, 130}, {2, 0, 1, 0},
        {3, 0, 1, 131},  {-2, 0, 3, 0}, {-3, 0, 3, 130}, {4, 0, 3, 0},   {5, 0, 3, 131},
        {5, 3, 3, 129},  {-5, -1, 3, 128},  // vertical wins
    };
    for (const Case& c : cases) {
        ScriptedHost host;
        host.MoveAt(100, c.Right, c.Down);
        // A fallback that ends the read when the movement is too small to make a code.
        host.TypeAt(1000, "k");
        const std::vector<Code> codes = ReadCodes(host, 1, c.ColumnThreshold);
        // A movement is returned at once, at 100, without the pause that a button press has.
        const Code expected = c.Expected ? Code{uint8_t(c.Expected), true, 100} : Code{'k', false, 1000};
        EXPECT_EQ(codes.at(0), expected) << c.Right << "," << c.Down << " threshold " << c.ColumnThreshold;
    }
}

TEST(KeyReader, WheelMovesUpAndDown) {
    ScriptedHost host;
    host.WheelAt(100, 1);
    host.WheelAt(200, -1);
    // A positive wheel step moves down and a negative one up, with the same codes as pointer
    // movement and no pause.
    EXPECT_EQ(ReadCodes(host, 2), (std::vector<Code>{{129, true, 100}, {128, true, 200}}));
}

TEST(KeyReader, MouseBeatsAWaitingKeystroke) {
    ScriptedHost host;
    host.TypeAt(100, "k");
    host.MoveAt(100, 0, 3);
    host.ButtonAt(100, 0, true);  // the button's pause comes first, then the movement replaces it
    host.ButtonAt(150, 0, false);
    // The button's own code 133 does not appear. The keystroke has waited since 100 and follows at
    // 300 without further delay.
    EXPECT_EQ(ReadCodes(host, 2), (std::vector<Code>{{129, true, 300}, {'k', false, 300}}));
}

TEST(KeyReader, ClickAndHooks) {
    ScriptedHost host;
    host.ExtendedKeyAt(100, Scan::F1);
    host.TypeAt(200, "a");
    // Static, so that the IdleHook lambda can use it without a capture. It outlives the test,
    // which is why it is set back to zero.
    static int idleCalls;
    idleCalls = 0;
    std::vector<uint8_t> codes;
    host.Run([&] {
        InitKeyReader();
        KeyReader.KeyClick = true;
        KeyReader.IdleHook = [] { ++idleCalls; };
        // The hook gets the code by reference, and its change reaches the caller: F1 comes back as
        // 188 instead of 187, and 'a' as 'b'.
        KeyReader.AfterKeyHook = [](uint8_t& code) { code = static_cast<uint8_t>(code + 1); };
        codes.push_back(ReadKeyCode());
        codes.push_back(ReadKeyCode());
    });
    EXPECT_EQ(codes, (std::vector<uint8_t>{188, 'b'}));
    // One click per keystroke, the extended key's too: 1000 Hz then at once 50 Hz for 5 ms.
    const std::vector<PlayedTone> clicks = {{1000, 1193, 100, 100}, {50, 23863, 100, 105},
                                            {1000, 1193, 200, 200}, {50, 23863, 200, 205}};
    EXPECT_EQ(host.Tones(), clicks);
    // Just a lower bound, so the test does not fix how often the hook runs during a wait.
    EXPECT_GE(idleCalls, 2);
}

TEST(KeyReader, NoMouseDriverMeansKeyboardOnly) {
    ScriptedHost host;
    host.Config.MouseDriverInstalled = false;
    host.MoveAt(10, 0, 5);
    host.ButtonAt(20, 0, true);
    host.TypeAt(30, "x");
    EXPECT_EQ(ReadCodes(host, 1), (std::vector<Code>{{'x', false, 30}}));
    // KeyReader keeps its values after Run returns, so the checks can stand outside the session.
    host.Run([] { InitKeyReader(); });
    EXPECT_FALSE(KeyReader.MousePresent);
    EXPECT_EQ(KeyReader.MouseRowThreshold, 0);
    EXPECT_EQ(KeyReader.MouseColumnThreshold, 0);
}

}  // namespace
