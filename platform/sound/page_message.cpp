/*
 * Turns a page's changes into the bytes of one message and back, through a pair of byte helpers
 * that both directions share. The header is twelve bytes: magic, version, kind and count. Each
 * record adds twelve more: offset, divisor and two zero bytes. Building trusts its caller's
 * records except for their number, while reading refuses a message at the first thing wrong and
 * puts the reason in why.
 */
#include "platform/sound/page_message.h"

namespace {

// Little-endian whatever the machine, so the form is the same on every one.
void Put(std::string& bytes, uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Does no bounds check of its own: the caller must know that at + width lies within bytes.
uint64_t Get(std::string_view bytes, std::size_t at, std::size_t width) {
    uint64_t value = 0;
    // Through unsigned char first, or a byte of 0x80 and up would be sign-extended and set all the
    // higher bits.
    for (std::size_t i = 0; i < width; ++i) value |= uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return value;
}

}  // namespace

std::string BuildPageMessage(PageMessageKind kind, std::span<const PageRecord> records) {
    // Records past the limit are dropped without a word, so a caller with more must split them
    // over several messages.
    if (records.size() > MostPageRecords) records = records.first(MostPageRecords);
    std::string bytes;
    bytes.reserve(PageHeaderBytes + records.size() * PageRecordBytes);
    Put(bytes, PageMessageMagic, 4);
    Put(bytes, PageMessageVersion, 2);
    Put(bytes, static_cast<uint16_t>(kind), 2);
    Put(bytes, records.size(), 4);
    for (const PageRecord& record : records) {
        Put(bytes, static_cast<uint64_t>(record.OffsetMicros), 8);
        Put(bytes, record.Divisor, 2);
        Put(bytes, 0, 2);
    }
    return bytes;
}

std::optional<PageMessage> ReadPageMessage(std::string_view bytes, bool truncated, int64_t latestOffset,
                                           std::string& why) {
    const auto refuse = [&why](const char* reason) {
        why = reason;
        return std::nullopt;
    };
    if (truncated) return refuse("larger than a page message");
    if (bytes.size() < PageHeaderBytes) return refuse("shorter than a page message");
    if (Get(bytes, 0, 4) != PageMessageMagic) return refuse("not a page message");
    if (Get(bytes, 4, 2) != PageMessageVersion) return refuse("a page message of another version");
    PageMessage message;
    const uint64_t kind = Get(bytes, 6, 2);
    if (kind == static_cast<uint16_t>(PageMessageKind::Start)) {
        message.Kind = PageMessageKind::Start;
    } else if (kind == static_cast<uint16_t>(PageMessageKind::Events)) {
        message.Kind = PageMessageKind::Events;
    } else if (kind == static_cast<uint16_t>(PageMessageKind::Tones)) {
        message.Kind = PageMessageKind::Tones;
    } else {
        return refuse("a page message of an unknown kind");
    }
    const uint64_t count = Get(bytes, 8, 4);
    if (count > MostPageRecords) return refuse("larger than a page message");
    // An exact match, so the loop below can read whole records without checking again: two records
    // make 12 + 2 * 12 = 36 bytes.
    if (bytes.size() != PageHeaderBytes + count * PageRecordBytes) return refuse("its size is not its count's");
    if (message.Kind == PageMessageKind::Start && count != 0) return refuse("a page's start with changes");
    int64_t latest = latestOffset;
    for (std::size_t at = PageHeaderBytes; at < bytes.size(); at += PageRecordBytes) {
        const auto offset = static_cast<int64_t>(Get(bytes, at, 8));
        // Equal offsets pass, so several changes may share a moment.
        if (offset < latest) return refuse("its changes go back in time");
        if (Get(bytes, at + 10, 2) != 0) return refuse("not a page message");
        const auto divisor = static_cast<uint16_t>(Get(bytes, at + 8, 2));
        // As offsets must be 0 here and not before latestOffset, tones are refused once the page
        // has reached an offset above 0.
        if (message.Kind == PageMessageKind::Tones && (offset != 0 || divisor == 0))
            return refuse("a page's tones that are no tones");
        latest = offset;
        message.Records.push_back({offset, divisor});
    }
    return message;
}
