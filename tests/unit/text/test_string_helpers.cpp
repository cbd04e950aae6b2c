/*
 * Checks the text helpers at the edges of their ranges: widths of 0 and 255, characters above 127,
 * positions up to 255 and the extreme 32-bit numbers.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "text/string_helpers.h"

namespace {

// Left and Right name the side the text keeps to; the padding goes on the other. Text that is too
// long loses its end in both.
struct FitCase {
    std::string Text;
    uint8_t Width;
    char Pad;
    std::string Left, Right;
};

TEST(StringHelpers, FitPadsOrKeepsTheStart) {
    const FitCase cases[] = {
        {"ABC", 5, '.', "ABC..", "..ABC"},
        {"ABC", 5, ' ', "ABC  ", "  ABC"},
        {"ABC", 3, '.', "ABC", "ABC"},
        {"ABC", 2, '.', "AB", "AB"},
        {"ABC", 0, '.', "", ""},
        {"", 4, '-', "----", "----"},
        {std::string(255, 'x'), 255, '.', std::string(255, 'x'), std::string(255, 'x')},
        {"7", 255, '0', "7" + std::string(254, '0'), std::string(254, '0') + "7"},
    };
    for (const FitCase& c : cases) {
        const auto pad = static_cast<uint8_t>(c.Pad);
        EXPECT_EQ(FitLeft(c.Text, c.Width, pad).Str(), c.Left) << c.Text << " in " << int(c.Width);
        EXPECT_EQ(FitRight(c.Text, c.Width, pad).Str(), c.Right) << c.Text << " in " << int(c.Width);
    }
}

TEST(StringHelpers, UpperTextChangesOnlyAToZ) {
    EXPECT_EQ(UpperText("edit.txt").Str(), "EDIT.TXT");
    EXPECT_EQ(UpperText("a`z{@[").Str(), "A`Z{@[");  // the neighbours of the two ranges stay
    // Bytes from 128 up are negative where char is signed, so a careless range check would show
    // here.
    std::string high;
    for (int c = 128; c <= 255; ++c) high += static_cast<char>(c);
    EXPECT_EQ(UpperText(high).Str(), high);
    EXPECT_EQ(UpperText("caf\x82").Str(), "CAF\x82");
    EXPECT_EQ(UpperText("tone \x82x{z}").View(), "TONE \x82X{Z}");
}

// Positions count from 1, which leaves 0 to mean not found.
TEST(StringHelpers, LastIndexOfFindsTheLastOccurrence) {
    EXPECT_EQ(LastIndexOf('\\', "C:\\SONGS\\A.MLD"), 9);
    EXPECT_EQ(LastIndexOf('\\', "A.MLD"), 0);
    EXPECT_EQ(LastIndexOf('\\', ""), 0);
    EXPECT_EQ(LastIndexOf('A', "A"), 1);
    EXPECT_EQ(LastIndexOf(0xFF, std::string(254, 'a') + "\xFF"), 255);
    EXPECT_EQ(LastIndexOf('b', "b" + std::string(254, 'a')), 1);
    // The second backslash follows 1 + 200 characters, hence 202; the text is 255 long in total.
    EXPECT_EQ(LastIndexOf('\\', "\\" + std::string(200, 'a') + "\\" + std::string(53, 'a')), 202);
}

TEST(StringHelpers, NumberTextHasNoPaddingOrSeparators) {
    // INT32_MIN has no positive counterpart, so negating it first would overflow.
    const std::pair<int32_t, std::string> cases[] = {
        {0, "0"}, {-5, "-5"}, {1000, "1000"}, {7, "7"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"},
    };
    for (const auto& [number, text] : cases) EXPECT_EQ(NumberText(number).Str(), text) << number;
}

}  // namespace
