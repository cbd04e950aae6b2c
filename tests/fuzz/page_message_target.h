// Reads any bytes as a page message that came to mld listen (the first byte: whether the socket
// cut it, and how far the page's changes had come), and checks what the reader may never give: a
// message not of the form (its rebuild differs), more records than one holds, changes that go
// back, tones with a stamp or a silence, or a refusal without a printable reason.
// Returns what went wrong, empty when nothing did.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sound/page_message.h"

inline std::string ReadAnyPageMessage(const uint8_t* data, std::size_t size) {
    if (size == 0) return "";
    const bool truncated = (data[0] & 1) != 0;
    const int64_t latest = (data[0] >> 1) * 1000;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string why;
    const auto read = ReadPageMessage(bytes, truncated, latest, why);
    if (!read) {
        if (why.empty()) return "a refusal without a reason";
        if (std::any_of(why.begin(), why.end(), [](char c) { return c < 0x20 || c == 0x7F; }))
            return "a control byte in \"" + why + "\"";
        return "";
    }
    if (truncated) return "a truncated message taken";
    if (read->Records.size() > MostPageRecords) return "more records than a message holds";
    if (BuildPageMessage(read->Kind, read->Records) != bytes) return "a message not of the form taken";
    int64_t previous = latest;
    for (const PageRecord& record : read->Records) {
        if (record.OffsetMicros < previous) return "changes that go back";
        if (read->Kind == PageMessageKind::Tones && (record.OffsetMicros != 0 || record.Divisor == 0))
            return "a tone with a stamp or a silence";
        previous = record.OffsetMicros;
    }
    return "";
}
