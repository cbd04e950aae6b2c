/*
 * Checks the binary messages that carry timed records for the speaker: what BuildPageMessage
 * writes, ReadPageMessage must give back whole, and anything else it must refuse with a reason.
 * Most refused messages are made from a good one by changing a single thing, so that each rule is
 * tried by itself. The last test damages messages at random and leaves the verdict to the fuzz
 * target ReadAnyPageMessage.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/sound/page_message.h"
#include "tests/fuzz/page_message_target.h"

namespace {

// Stamps rise by 1000 from 0, so any count gives records in valid order.
std::vector<PageRecord> Changes(std::size_t count) {
    std::vector<PageRecord> records;
    for (std::size_t i = 0; i < count; ++i) records.push_back({static_cast<int64_t>(i) * 1000, 1193});
    return records;
}

TEST(PageMessage, AMessageBuiltIsReadBackWhole) {
    // The edges of a record: two changes at the same stamp, the values 0 and 65535, and a stamp
    // that does not fit in 32 bits.
    const std::vector<PageRecord> records{{0, 2711}, {250000, 0}, {250000, 65535}, {9000000000, 1}};
    std::string why;
    const auto read = ReadPageMessage(BuildPageMessage(PageMessageKind::Events, records), false, 0, why);
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(read->Kind, PageMessageKind::Events);
    EXPECT_EQ(read->Records, records);
    const auto full =
        ReadPageMessage(BuildPageMessage(PageMessageKind::Events, Changes(MostPageRecords)), false, 0, why);
    ASSERT_TRUE(full) << why;
    EXPECT_EQ(full->Records, Changes(MostPageRecords));
    const auto start = ReadPageMessage(BuildPageMessage(PageMessageKind::Start, {}), false, 0, why);
    ASSERT_TRUE(start) << why;
    EXPECT_EQ(start->Kind, PageMessageKind::Start);
    // Tones all carry stamp 0 and no value of 0; the refused cases below break each of these
    // rules.
    const std::vector<PageRecord> tones{{0, 2711}, {0, 1}, {0, 65535}};
    const auto told = ReadPageMessage(BuildPageMessage(PageMessageKind::Tones, tones), false, 0, why);
    ASSERT_TRUE(told) << why;
    EXPECT_EQ(told->Kind, PageMessageKind::Tones);
    EXPECT_EQ(told->Records, tones);
}

TEST(PageMessage, EveryMessageNotOfTheFormIsRefused) {
    const std::string good = BuildPageMessage(PageMessageKind::Events, Changes(3));
    // Works on a copy, so good stays intact for the cases that use it unchanged.
    const auto with = [&good](std::size_t at, char byte) {
        std::string bytes = good;
        bytes[at] = byte;
        return bytes;
    };
    // 65 records in order, and a count that says so.
    std::string overCount = BuildPageMessage(PageMessageKind::Events, Changes(MostPageRecords));
    overCount[8] = static_cast<char>(MostPageRecords + 1);
    // Cutting off the header leaves the bare record. Its stamp of 1000000 lies after the last one,
    // 63000, so only the count is wrong.
    overCount += BuildPageMessage(PageMessageKind::Events, {{{1000000, 1193}}}).substr(PageHeaderBytes);
    // A fourth record, in order, behind a count of three.
    std::string oneMore = BuildPageMessage(PageMessageKind::Events, Changes(4));
    oneMore[8] = 3;
    struct Case {
        const char* What;
        std::string Bytes;
        bool Truncated;
        int64_t Latest;
    };
    // Latest is the last stamp already taken from the page: good starts at stamp 0, so it passes
    // with 0 and is refused with 1.
    const Case cases[] = {
        {"wrong magic", with(0, 'X'), false, 0},
        {"another version", with(4, 2), false, 0},
        {"unknown kind", with(6, 7), false, 0},
        {"count over the most", overCount, false, 0},
        {"size not the count's", oneMore, false, 0},
        {"a record short", good.substr(0, good.size() - 1), false, 0},
        {"no header", good.substr(0, PageHeaderBytes - 1), false, 0},
        {"truncated by the socket", good, true, 0},
        {"stamps backwards", BuildPageMessage(PageMessageKind::Events, {{{5000, 1}, {4999, 1}}}), false, 0},
        {"before the page's last", good, false, 1},
        {"a negative stamp", BuildPageMessage(PageMessageKind::Events, {{{-1, 1}}}), false, 0},
        {"a start with changes", BuildPageMessage(PageMessageKind::Start, Changes(1)), false, 0},
        {"padding not zero", with(PageHeaderBytes + 10, 1), false, 0},
        {"a tone with a stamp", BuildPageMessage(PageMessageKind::Tones, {{{0, 2711}, {1, 2711}}}), false, 0},
        {"a silence among the tones", BuildPageMessage(PageMessageKind::Tones, {{{0, 0}}}), false, 0},
    };
    for (const Case& bad : cases) {
        // A fresh string for each case, so a reason left by an earlier refusal cannot pass for
        // this one.
        std::string why;
        EXPECT_FALSE(ReadPageMessage(bad.Bytes, bad.Truncated, bad.Latest, why)) << bad.What;
        EXPECT_FALSE(why.empty()) << bad.What;
    }
}

// A short fuzzing run on every test: messages of each kind, bytes changed, cut short or added,
// from a fixed seed.
TEST(PageMessage, MessagesChangedAtRandomAreReadOrRefusedAsTheFormSays) {
    // With the seed fixed, a failing round comes back on the next run of the same build.
    std::mt19937 random(20261225);
    const std::string kinds[] = {BuildPageMessage(PageMessageKind::Start, {}),
                                 BuildPageMessage(PageMessageKind::Events, Changes(5)),
                                 BuildPageMessage(PageMessageKind::Tones, {{{0, 2711}, {0, 1193}}})};
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(1, static_cast<char>(random() % 4));  // truncated or not, the page's latest
        bytes += kinds[random() % std::size(kinds)];
        for (int change = static_cast<int>(random() % 4); change > 0; --change) {
            // Starting at 1 keeps the leading byte, which belongs to the fuzz target and not to
            // the message.
            const std::size_t at = 1 + random() % (bytes.size() - 1);
            switch (random() % 3) {
            case 0: bytes[at] = static_cast<char>(random() % 256); break;
            case 1: bytes.resize(at); break;
            default: bytes += std::string(random() % 16, static_cast<char>(random() % 256));
            }
            // A cut at 1 leaves only the leading byte, and another change would then take a
            // remainder by zero. This break leaves the loop over the changes, not the switch.
            if (bytes.size() < 2) break;
        }
        // Refusing a damaged message is no fault; the returned text is empty unless the target
        // found something wrong.
        const std::string fault = ReadAnyPageMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ASSERT_EQ(fault, "") << "round " << round;
    }
}

}  // namespace
