// Host names with their DOS names, held compactly: the names in one buffer, 16 bytes a record, and
// indices by DOS name and by host name that allocate nothing per record, so that a directory of
// 30,000 files takes about a megabyte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An 8.3 name as DOS compares it: 8 characters of name and 3 of extension, padded with blanks.
using DosFields = std::array<char, 11>;

class NameTable {
public:
    // Appends a record; its number is the count of records before it.
    uint32_t Add(std::string_view hostName, const DosFields& fields);
    uint32_t Size() const { return static_cast<uint32_t>(Records.size()); }
    // Ends with a NUL, for the system's calls.
    const char* HostName(uint32_t record) const { return Text.data() + Records[record].TextAt; }
    const DosFields& Fields(uint32_t record) const { return Records[record].Fields; }
    void SetFields(uint32_t record, const DosFields& fields) { Records[record].Fields = fields; }
    // Puts the records in the order of their host names (before any index is made).
    void SortByHostName();

    // Found by its DOS name from now on; false, and left out, when another record has that name.
    bool IndexByFields(uint32_t record);
    std::optional<uint32_t> FindByFields(const DosFields& fields) const;
    // Found by its host name from now on, in place of any record of that name before.
    void IndexByHostName(uint32_t record);
    std::optional<uint32_t> FindByHostName(std::string_view hostName) const;

private:
    struct Record {
        uint32_t TextAt;
        DosFields Fields;
    };
    // Open addressing: each slot holds a record's number plus 1, 0 when free; at most half full.
    struct Index {
        std::vector<uint32_t> Slots;
        uint32_t Used = 0;
    };
    enum class Key { Fields, HostName };

    std::string_view KeyOf(Key key, uint32_t record) const;
    // The slot of the record whose key is that, or the free slot where it would go.
    std::size_t SlotOf(const Index& index, Key key, std::string_view wanted) const;
    void MakeRoom(Index& index, Key key);

    std::string Text;
    std::vector<Record> Records;
    Index ByFields;
    Index ByHostName;
};
