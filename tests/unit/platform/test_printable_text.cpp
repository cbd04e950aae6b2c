// Names shown in messages: what could act on the terminal becomes '?', every other character stays.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/printable_text.h"

namespace {

struct Case {
    const char* Text;
    const char* Shown;
};

const Case Cases[] = {
    {"song.mld", "song.mld"},
    {"a\x1b[2Jb\x07", "a?[2Jb?"},          // C0 controls
    {"del\x7f", "del?"},
    {"csi\x9b" "31m", "csi?31m"},          // a C1 control as one byte
    {"csi\xc2\x9b" "31m", "csi?31m"},      // the same character in UTF-8
    {"nel\xc2\x85|st\xc2\x9c", "nel?|st?"},
    {"\xc5\x9b" "piew", "\xc5\x9b" "piew"},  // U+015B: its second byte is 0x9B, but no control
    {"caf\xc3\xa9 \xe2\x80\x9b", "caf\xc3\xa9 \xe2\x80\x9b"},
    {"latin-1 \xe9t\xe9", "latin-1 \xe9t\xe9"},  // bytes of no UTF-8 character, none a control
    {"cut \xc2", "cut \xc2"},
};

TEST(PrintableText, ControlsOfEitherSetBecomeQuestionMarks) {
    for (const Case& c : Cases) {
        EXPECT_EQ(PrintableText(c.Text), c.Shown) << testing::PrintToString(std::string(c.Text));
        NoteLine<64> note;
        note.Add("name: ");
        note.Add(c.Text, true);
        EXPECT_EQ(std::string(note.Text), std::string("name: ") + c.Shown);
    }
}

TEST(PrintableText, ANoteIsCutToItsBufferBetweenCharacters) {
    NoteLine<8> note;
    note.Add("ab\xc3\xa9\xc3\xa9\xc3\xa9");
    EXPECT_EQ(std::string(note.Text), "ab\xc3\xa9\xc3\xa9");
    note.Clear();
    note.Add("\x1b\x1b\x1b", true);
    note.Add("more than fits");
    EXPECT_EQ(std::string(note.Text), "???more");
}

}  // namespace
