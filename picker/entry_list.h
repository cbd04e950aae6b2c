// The picker's listing: one record per entry on the heap, doubly linked in reading order; the split
// of a file mask into directory and pattern; the reading of a directory; and the text of an entry
// as the picker shows it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/directories.h"
#include "picker/picker_state.h"
#include "text/short_string.h"

// A short string as it lies in memory: its length, then its characters.
template <std::size_t Capacity>
struct PackedString {
    uint8_t Length = 0;
    char Text[Capacity] = {};

    void Set(std::string_view text) {
        Length = static_cast<uint8_t>(text.size() < Capacity ? text.size() : Capacity);
        for (std::size_t i = 0; i < Length; ++i) Text[i] = text[i];
    }
    std::string_view View() const { return std::string_view(Text, Length); }
};

// 32 bytes, the size every memory check counts with: 24 bytes of data, then the two links as heap
// references. The sort moves the data and never a link.
struct FileEntry {
    PackedString<8> Name;  // up to the first "."; ".." for the parent directory
    PackedString<3> Ext;
    uint8_t Attr;
    int16_t Sequence;      // place in the reading order, from 1
    int32_t Size;
    uint32_t Time;         // packed DOS date (high half) and time
    uint32_t PrevLink;
    uint32_t NextLink;
};
static_assert(sizeof(FileEntry) == 32);
constexpr uint32_t FileEntryBytes = sizeof(FileEntry);

FileEntry* NextEntry(const FileEntry* entry);
FileEntry* PreviousEntry(const FileEntry* entry);

String255 WithBackslash(const String255& path);
String255 WithoutBackslash(const String255& path);
// The directory above, with its "\"; empty for a drive's root.
String255 ParentDirectory(const String255& path);
// Directory followed by the name, with a final "\".
String255 SubDirectory(const String255& name);

// Directory and Pattern from Spec.
void SplitSpec();
// Reads Directory with Pattern into the list (which has been released), as the settings ask.
void ScanDirectory();
// Appends a search hit to the list, unless the pass does not list it ("." never; the directory
// pass only plain directories).
void AddFoundEntry(const SearchRec& found, uint8_t passAttributes);
void FreeEntries();

// Position from 1 in the Forward direction; 1 or less gives the first record.
FileEntry* EntryAt(int position);
String255 EntryName(int position);
bool IsDirectory(const FileEntry& entry);
// The name field, or in the detail view the 51 (or, without a month, 47) characters of details.
String255 EntryLine(const FileEntry& entry);
String255 AttributeLetters(uint8_t attribute);
