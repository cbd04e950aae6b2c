/*
 * Runs small programs on a scripted host and checks what they leave on its screen, clock, speaker
 * and keyboard. A test schedules its key presses first, then passes the program to Run as a
 * lambda, and afterwards reads the host's cells, cursor, tones or time. Time is the host's own, so
 * delays and waits for keys follow the script. Run returns the program's exit code, or -1 when the
 * lambda simply comes to its end.
 */
#include <gtest/gtest.h>

#include "platform/hardware/console.h"
#include "platform/hardware/exit.h"
#include "platform/hardware/keyboard.h"
#include "platform/hardware/speaker.h"
#include "platform/testhost/scripted_host.h"

namespace {

TEST(Console, TeletypeWrapsAndScrolls) {
    ScriptedHost host;
    host.Run([] {
        SetTextColor(14);
        ClearScreen();
        WriteText("top");
        MoveCursor(78, 1);
        WriteText("abcd");  // 78..80, then column 1 of row 2
        EXPECT_EQ(CursorColumn(), 2);
        EXPECT_EQ(CursorRow(), 2);
        MoveCursor(1, 25);
        SetTextColor(4);
        WriteText("last");
        WriteNewLine();  // scrolls: the new row is blank in the current attribute
        WriteText("new");
    });
    // Row 1 ("top" and "abc") scrolled away; the wrapped "d" moved up to row 1.
    EXPECT_EQ(host.RowText(1), "d");
    EXPECT_EQ(host.RowText(23), "");
    EXPECT_EQ(host.RowText(24), "last");
    EXPECT_EQ(host.RowText(25), "new");
    // Column 4 is just past "new" and column 80 was not written to, so these cells show the fill
    // of the scrolled-in row. Row 24 keeps the 14 from ClearScreen beyond its four letters.
    EXPECT_EQ(host.AttrAt(4, 25), 4);
    EXPECT_EQ(host.AttrAt(80, 25), 4);
    EXPECT_EQ(host.AttrAt(80, 24), 14);
}

TEST(Console, WritingTheLastCellScrolls) {
    ScriptedHost host;
    host.Run([] {
        ClearScreen();
        WriteText("first");
        MoveCursor(80, 25);
        WriteText("Z");
    });
    // The scroll comes at once with the character in column 80 of row 25, not with the next one
    // written. A full last row therefore cannot be drawn this way without losing row 1.
    EXPECT_EQ(host.RowText(24).back(), 'Z');
    EXPECT_EQ(host.CursorRow(), 25);
    EXPECT_EQ(host.CursorColumn(), 1);
    EXPECT_EQ(host.RowText(1), "");
}

TEST(Console, ControlCodesAreGlyphs) {
    ScriptedHost host;
    host.Run([] {
        ClearScreen();
        // Bell, carriage return, line feed and backspace each fill a cell and move the cursor on
        // by one. Starting a new line takes WriteNewLine.
        WriteText(std::string_view("\x07\x0d\x0a\x08", 4));
    });
    EXPECT_EQ(host.Row(1).substr(0, 4), std::string("\x07\x0d\x0a\x08", 4));
    EXPECT_EQ(host.CursorColumn(), 5);
}

TEST(Console, ColoursKeepTheBackgroundAndBlinkAbove15) {
    struct Case {
        uint8_t Before;
        int Colour;
        uint8_t After;
    };
    // The background bits 0x70 stay, the low four bits take the colour, and blink 0x80 is set anew
    // each time: 0x9F with 3 loses it and gives 0x13, while 0x47 with 31 gives 0x40 + 0x0F + 0x80
    // = 0xCF.
    const Case cases[] = {{0x17, 14, 0x1E}, {0x9F, 3, 0x13}, {0x07, 16 + 12, 0x8C}, {0x47, 31, 0xCF}};
    for (const Case& c : cases) {
        ScriptedHost host;
        uint8_t after = 0;
        host.Run([&] {
            SetTextAttribute(c.Before);
            SetTextColor(c.Colour);
            after = TextAttribute();
        });
        EXPECT_EQ(after, c.After) << c.Colour;
    }
}

TEST(Console, ClearToLineEndAndMoveOutside) {
    ScriptedHost host;
    host.Run([] {
        ClearScreen();
        WriteText("1071");
        MoveCursor(3, 1);
        ClearToLineEnd();
        // Positions outside 80 by 25 are ignored, not clamped, so the cursor stays at column 3,
        // where ClearToLineEnd also left it.
        MoveCursor(0, 1);
        MoveCursor(81, 1);
        MoveCursor(1, 26);
    });
    EXPECT_EQ(host.RowText(1), "10");
    EXPECT_EQ(host.CursorColumn(), 3);
    EXPECT_EQ(host.CursorRow(), 1);
}

TEST(Timer, DelaysPassWholeAndDoNotDrift) {
    ScriptedHost host;
    host.Run([] {
        DelayMs(320000);
        // A rounding error in a single short delay would add up a thousand times here.
        for (int i = 0; i < 1000; ++i) DelayMs(7);
        DelayMs(0);
    });
    EXPECT_EQ(host.NowMicrosValue(), (320000 + 7000) * 1000LL);
}

TEST(Speaker, DivisorRuleAndLowFrequencies) {
    ScriptedHost host;
    host.Run([] {
        StartTone(440);
        DelayMs(10);
        StartTone(18);  // too low: the 440 goes on
        DelayMs(10);
        StartTone(19);
        DelayMs(10);
        StopTone();
        StopTone();
    });
    // The divisor is 1193181 / frequency, cut to a whole number: 2711 for 440 and 62799 for 19.
    // For 18 it would be 66287, more than the timer's 16 bits hold. The second StopTone adds no
    // entry.
    const std::vector<PlayedTone> expected = {{440, 2711, 0, 20}, {19, 62799, 20, 30}};
    EXPECT_EQ(host.Tones(), expected);
}

TEST(Keyboard, ExtendedKeysComeInTwoReads) {
    ScriptedHost host;
    host.ExtendedKeyAt(10, 72);
    host.TypeAt(20, "a");
    std::vector<int> reads;
    host.Run([&] {
        EXPECT_FALSE(KeyWaiting());
        // Nothing is waiting yet, so this read waits for the key at 10. The 0 announces an
        // extended key, and the caller must read again to get its code.
        reads.push_back(ReadRawKey());
        EXPECT_TRUE(KeyWaiting());  // the scan code is pending
        reads.push_back(ReadRawKey());
        reads.push_back(ReadRawKey());
    });
    EXPECT_EQ(reads, (std::vector<int>{0, 72, 'a'}));
}

TEST(Keyboard, BreakCheckEndsTheProgramWith255) {
    ScriptedHost host;
    host.TypeAt(10, "ab");
    host.KeyAt(20, 3, 46);
    host.TypeAt(30, "c");
    int firstKey = 0;
    const int code = host.Run([&] {
        ClearScreen();
        WriteText("x");
        DelayMs(100);
        firstKey = ReadRawKey();  // the break is noticed at the next key read
        ReadRawKey();
    });
    EXPECT_EQ(code, 255);
    // The a and b typed before the break are not delivered: the read ends the program first, and
    // firstKey keeps its initial 0.
    EXPECT_EQ(firstKey, 0);
    EXPECT_EQ(host.RowText(1), "x^C");
    EXPECT_EQ(host.CursorRow(), 2);
    EXPECT_EQ(host.CursorColumn(), 1);
}

TEST(Keyboard, WithoutBreakCheckCtrlCIsAKey) {
    ScriptedHost host;
    host.KeyAt(10, 3, 46);
    int key = 0;
    // The -1 shows that the program ran to its end and was not stopped by the key.
    EXPECT_EQ(host.Run([&] {
        SetBreakCheck(false);
        key = ReadRawKey();
    }), -1);
    EXPECT_EQ(key, 3);
}

TEST(Keyboard, TypeAheadIsKeptInOrder) {
    ScriptedHost host;
    std::string typed(3000, ' ');
    for (std::size_t i = 0; i < typed.size(); ++i) typed[i] = static_cast<char>('a' + i % 26);
    host.TypeAt(0, typed);
    std::string read;
    host.Run([&] {
        // Lets the keys arrive before the loop, which ends as soon as KeyWaiting is false.
        DelayMs(1000);
        while (KeyWaiting()) read += static_cast<char>(ReadRawKey());
    });
    EXPECT_EQ(read, typed);
}

TEST(Exit, EndsTheRunWithItsCode) {
    ScriptedHost host;
    // The exit ends only the lambda's run; the test itself goes on and sees the code as the
    // result.
    EXPECT_EQ(host.Run([] { ExitProgram(7); }), 7);
}

}  // namespace
