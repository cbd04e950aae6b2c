// Listings made by hand for the picker's tests: entries appended as a search would report them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picker/entry_list.h"
#include "picker/picker_settings.h"
#include "platform/dos/directories.h"
#include "platform/testhost/scripted_host.h"
#include "melodium/startup.h"

// A packed DOS date and time, field by field as they stand in the bits.
inline uint32_t PackedTime(int year, int month, int day, int hour, int minute) {
    const auto date = static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day);
    return date << 16 | static_cast<uint32_t>(hour << 11 | minute << 5);
}

struct TestEntry {
    std::string Name;
    int32_t Size = 0;
    uint32_t Time = 0;
    uint8_t Attr = ArchiveAttribute;
};

// A fresh picker state holding the entries in this reading order. What an earlier listing holds is
// not released: it may lie on the heap of an earlier run.
inline void MakeListing(const std::vector<TestEntry>& entries) {
    Picker = PickerStateRecord{};
    for (const TestEntry& entry : entries) {
        SearchRec found;
        found.Name = std::string_view(entry.Name);
        found.Size = entry.Size;
        found.Time = entry.Time;
        found.Attr = entry.Attr;
        AddFoundEntry(found, ArchiveAttribute);
    }
}

// Names (with extension) from position 1 on, in the current direction.
inline std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    for (int position = 1; position <= Picker.EntryCount; ++position) names.push_back(EntryName(position).Str());
    return names;
}

// Entries NAME1 .. NAMEn of the given count.
inline std::vector<TestEntry> NumberedEntries(int count) {
    std::vector<TestEntry> entries;
    for (int i = 1; i <= count; ++i) entries.push_back({"F" + std::to_string(i) + ".MLD", i, 0});
    return entries;
}

inline std::string Repeat(int count, uint8_t character) { return std::string(count, static_cast<char>(character)); }
inline std::string Chars(std::initializer_list<int> codes) {
    std::string text;
    for (const int code : codes) text += static_cast<char>(code);
    return text;
}

// The cells from (column, row) on hold the text, each in the attribute.
inline void ExpectRun(const ScriptedHost& host, int column, int row, const std::string& text, uint8_t attribute) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int at = column + static_cast<int>(i);
        EXPECT_EQ(host.CharAt(at, row), static_cast<uint8_t>(text[i])) << "column " << at << " row " << row;
        EXPECT_EQ(host.AttrAt(at, row), attribute) << "column " << at << " row " << row;
    }
}
