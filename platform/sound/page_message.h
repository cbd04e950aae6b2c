// The messages a page travels in to `mld listen`: a fixed form built and read from numbers only
// (a magic and version, the kind, a count, then records of an offset and a divisor), bounded in
// size, so that nothing a sender writes but numbers ever reaches the listener's terminal. Who
// paged is never in them: the listener asks the kernel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class PageMessageKind : uint16_t {
    Start = 1,   // the page begins: its offsets count from this message; no records
    Events = 2,  // the speaker's changes, in order
    Tones = 3,   // before the changes: the tones the page will sound (divisors, offsets 0), a sample
};

// One change of the speaker: microseconds from the page's start, and the timer's divisor (0: silence).
struct PageRecord {
    int64_t OffsetMicros = 0;
    uint16_t Divisor = 0;
    bool operator==(const PageRecord&) const = default;
};

struct PageMessage {
    PageMessageKind Kind = PageMessageKind::Start;
    std::vector<PageRecord> Records;
};

constexpr uint32_t PageMessageMagic = 0x50444c4d;  // "MLDP" as its bytes are sent
constexpr uint16_t PageMessageVersion = 1;
constexpr std::size_t MostPageRecords = 64;
constexpr std::size_t PageHeaderBytes = 12;
constexpr std::size_t PageRecordBytes = 12;
constexpr std::size_t LargestPageMessage = PageHeaderBytes + MostPageRecords * PageRecordBytes;

// At most MostPageRecords records.
std::string BuildPageMessage(PageMessageKind kind, std::span<const PageRecord> records);

// A message as received (truncated: the socket cut it, MSG_TRUNC), whose records must not come
// before latestOffset, the page's last so far. None when it is refused; why says what was wrong.
std::optional<PageMessage> ReadPageMessage(std::string_view bytes, bool truncated, int64_t latestOffset,
                                           std::string& why);
