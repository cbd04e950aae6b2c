// The five orders of the listing, the exact place of entries with equal keys, and the reverse walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picker/entry_sort.h"
#include "platform/testhost/scripted_host.h"
#include "tests/unit/picker/picker_test_list.h"

namespace {

using Names = std::vector<std::string>;

Names Sorted(const std::vector<TestEntry>& entries, uint8_t key, bool forward = true) {
    Names names;
    ScriptedHost host;
    host.Run([&] {
        MakeListing(entries);
        Picker.SortKey = key;
        SortEntries();
        Picker.Forward = forward;
        names = ListedNames();
    });
    return names;
}

const uint32_t Old = PackedTime(1990, 1, 1, 0, 0), New = PackedTime(2020, 6, 1, 9, 0);

TEST(PickerSort, EqualKeysEndWhereTheExchangesPutThem) {
    // Reading order A B C D with C alone smaller: the gap of 2 moves C to the front over A, so A
    // lands behind B. The sort is not stable, and this is its exact result for every key.
    struct Case {
        const char* What;
        uint8_t Key;
        std::vector<TestEntry> Entries;
    };
    const Case cases[] = {
        {"SIZE", SortKeys::Size, {{"A", 1}, {"B", 1}, {"C", 0}, {"D", 1}}},
        {"TIME", SortKeys::Time, {{"A", 0, New}, {"B", 0, New}, {"C", 0, Old}, {"D", 0, New}}},
        {"NAME", SortKeys::Name, {{"M.X", 1}, {"M.X", 2}, {"A.X", 3}, {"M.X", 4}}},
        {"EXT", SortKeys::Ext, {{"M.X", 1}, {"M.X", 2}, {"M.A", 3}, {"M.X", 4}}},
    };
    for (const Case& c : cases) {
        Names order;
        ScriptedHost host;
        host.Run([&] {
            MakeListing(c.Entries);
            Picker.SortKey = c.Key;
            SortEntries();
            for (int position = 1; position <= Picker.EntryCount; ++position)
                order.push_back(std::to_string(EntryAt(position)->Sequence));
            // The order of reading comes back exactly: the sequence moved with each entry's data.
            Picker.SortKey = SortKeys::Dos;
            SortEntries();
            for (int position = 1; position <= Picker.EntryCount; ++position)
                EXPECT_EQ(EntryAt(position)->Sequence, position) << c.What;
            EXPECT_EQ(ListedNames()[0], c.Entries[0].Name) << c.What;
        });
        EXPECT_EQ(order, (Names{"3", "2", "1", "4"})) << c.What;
    }
}

TEST(PickerSort, EachKeyOrdersByItsField) {
    const std::vector<TestEntry> entries = {
        {"SONG.MLD", 300, PackedTime(2001, 5, 5, 10, 0)},
        {"SONG", 20, PackedTime(2001, 5, 5, 9, 59)},
        {"ABC.TXT", 100, PackedTime(2030, 1, 1, 0, 0)},
        {"SUB", 0, PackedTime(2107, 1, 1, 0, 0), DirectoryAttribute},  // the top bit of the year is set
        {"SONG.A", 5, PackedTime(1980, 1, 1, 0, 0)},
    };
    EXPECT_EQ(Sorted(entries, SortKeys::Name), (Names{"ABC.TXT", "SONG", "SONG.A", "SONG.MLD", "SUB"}));
    EXPECT_EQ(Sorted(entries, SortKeys::Ext), (Names{"SONG", "SUB", "SONG.A", "SONG.MLD", "ABC.TXT"}));
    EXPECT_EQ(Sorted(entries, SortKeys::Size), (Names{"SUB", "SONG.A", "SONG", "ABC.TXT", "SONG.MLD"}));
    // Packed times compare as signed numbers: 2107 has the top bit and comes before 1980.
    EXPECT_EQ(Sorted(entries, SortKeys::Time), (Names{"SUB", "SONG.A", "SONG", "SONG.MLD", "ABC.TXT"}));
    EXPECT_EQ(Sorted(entries, SortKeys::Time, false), (Names{"ABC.TXT", "SONG.MLD", "SONG", "SONG.A", "SUB"}));
    const Names reading = {"SONG.MLD", "SONG", "ABC.TXT", "SUB", "SONG.A"};
    for (const int key : {0, 6, 255}) EXPECT_EQ(Sorted(entries, static_cast<uint8_t>(key)), reading) << key;
    EXPECT_EQ(Sorted(entries, SortKeys::Dos), reading);
}

TEST(PickerSort, ShortListsStayAsTheyAre) {
    EXPECT_EQ(Sorted({}, SortKeys::Name), Names{});
    EXPECT_EQ(Sorted({{"Z"}}, SortKeys::Name), Names{"Z"});
    EXPECT_EQ(Sorted({{"Z"}, {"A"}}, SortKeys::Name), (Names{"A", "Z"}));
}

TEST(PickerSort, ALongListEndsAscendingWithItsLinksWhole) {
    std::vector<TestEntry> entries;
    for (int i = 0; i < 200; ++i) entries.push_back({"F" + std::to_string((i * 37) % 200), (i * 53) % 97});
    ScriptedHost host;
    host.Run([&] {
        MakeListing(entries);
        Picker.SortKey = SortKeys::Size;
        SortEntries();
        int32_t previous = -1;
        int walked = 0;
        for (const FileEntry* entry = Picker.Head; entry != nullptr; entry = NextEntry(entry), ++walked) {
            EXPECT_LE(previous, entry->Size);
            previous = entry->Size;
        }
        EXPECT_EQ(walked, 200);
        walked = 0;
        for (const FileEntry* entry = Picker.Tail; entry != nullptr; entry = PreviousEntry(entry)) ++walked;
        EXPECT_EQ(walked, 200);
    });
}

}  // namespace
