/*
 * Stores names as numbered records and finds them through two hash indices that hold record
 * numbers instead of copies of the keys. Records are added, then sorted if need be, and only then
 * indexed: sorting renumbers them, which would leave an index pointing at the wrong ones. A
 * record's fields must likewise be final before IndexByFields, because its slot follows from them.
 */
#include "platform/dos/name_table.h"

#include <algorithm>

namespace {

// FNV-1a: the names differ mostly in their last characters, which it mixes in as well as the first.
std::size_t HashOf(std::string_view text) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return static_cast<std::size_t>(hash ^ (hash >> 32));
}

std::string_view FieldsText(const DosFields& fields) { return std::string_view(fields.data(), fields.size()); }

}  // namespace

// The record holds an offset because Text may move as it grows. For the same reason a pointer from
// HostName is good only until the next Add.
uint32_t NameTable::Add(std::string_view hostName, const DosFields& fields) {
    Records.push_back({static_cast<uint32_t>(Text.size()), fields});
    Text.append(hostName);
    Text.push_back('\0');
    return Size() - 1;
}

void NameTable::SortByHostName() {
    std::sort(Records.begin(), Records.end(), [this](const Record& a, const Record& b) {
        return std::string_view(Text.data() + a.TextAt) < std::string_view(Text.data() + b.TextAt);
    });
}

std::string_view NameTable::KeyOf(Key key, uint32_t record) const {
    return key == Key::Fields ? FieldsText(Records[record].Fields) : std::string_view(HostName(record));
}

std::size_t NameTable::SlotOf(const Index& index, Key key, std::string_view wanted) const {
    // The mask works because the slot count is a power of two: 16, then doubled. The search ends
    // because MakeRoom keeps free slots.
    const std::size_t mask = index.Slots.size() - 1;
    for (std::size_t slot = HashOf(wanted) & mask;; slot = (slot + 1) & mask) {
        const uint32_t held = index.Slots[slot];
        if (held == 0 || KeyOf(key, held - 1) == wanted) return slot;
    }
}

void NameTable::MakeRoom(Index& index, Key key) {
    // With 16 slots the 8th entry still fits (2 * 8 = 16); the 9th needs 18, so the table grows to
    // 32 and the entries are placed anew under the wider mask.
    if (2 * (index.Used + 1) <= index.Slots.size()) return;
    std::vector<uint32_t> old = std::move(index.Slots);
    index.Slots.assign(std::max<std::size_t>(16, 2 * old.size()), 0);
    for (const uint32_t held : old)
        if (held != 0) index.Slots[SlotOf(index, key, KeyOf(key, held - 1))] = held;
}

bool NameTable::IndexByFields(uint32_t record) {
    MakeRoom(ByFields, Key::Fields);
    const std::size_t slot = SlotOf(ByFields, Key::Fields, FieldsText(Records[record].Fields));
    if (ByFields.Slots[slot] != 0) return false;
    ByFields.Slots[slot] = record + 1;
    ++ByFields.Used;
    return true;
}

std::optional<uint32_t> NameTable::FindByFields(const DosFields& fields) const {
    if (ByFields.Slots.empty()) return std::nullopt;
    const uint32_t held = ByFields.Slots[SlotOf(ByFields, Key::Fields, FieldsText(fields))];
    return held == 0 ? std::nullopt : std::optional<uint32_t>(held - 1);
}

void NameTable::IndexByHostName(uint32_t record) {
    MakeRoom(ByHostName, Key::HostName);
    const std::size_t slot = SlotOf(ByHostName, Key::HostName, HostName(record));
    // Replacing a record of the same name takes no new slot, so the count stays.
    if (ByHostName.Slots[slot] == 0) ++ByHostName.Used;
    ByHostName.Slots[slot] = record + 1;
}

std::optional<uint32_t> NameTable::FindByHostName(std::string_view hostName) const {
    if (ByHostName.Slots.empty()) return std::nullopt;
    const uint32_t held = ByHostName.Slots[SlotOf(ByHostName, Key::HostName, hostName)];
    return held == 0 ? std::nullopt : std::optional<uint32_t>(held - 1);
}
