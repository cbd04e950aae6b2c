/*
 * Queues terminal bytes with the arrival time of each read and decodes them from the front.
 * AddRead appends, DecodeReady removes what is decided, and DecisionDeadline says when to call it
 * again if nothing more comes. Read ends are offsets into the bytes, so both change together.
 */
#include "platform/terminal/pending_input.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::size_t MostPendingBytes = 1 << 16;
constexpr int64_t LongestEscDelayMillis = 10000;

}  // namespace

int64_t EscDelayFrom(const char* value) {
    if (value == nullptr || *value == '\0') return DefaultEscDelayMicros;
    char* end = nullptr;
    const long millis = std::strtol(value, &end, 10);
    if (*end != '\0' || millis < 0) return DefaultEscDelayMicros;
    // Capped before multiplying, so a huge value cannot overflow: 20000 becomes 10000 ms, or
    // 10000000 microseconds.
    return std::min<int64_t>(millis, LongestEscDelayMillis) * 1000;
}

void AddRead(PendingInput& input, std::string_view bytes, int64_t nowMicros) {
    if (bytes.empty() || input.Bytes.size() >= MostPendingBytes) return;
    input.Bytes.append(bytes);
    input.Reads.push_back({input.Bytes.size(), nowMicros});
}

void DecodeReady(PendingInput& input, int64_t nowMicros, const KeyTable& keys, std::vector<DecodedInput>& decoded) {
    std::size_t at = 0;
    std::size_t read = 0;  // the read that holds the byte at `at`
    while (at < input.Bytes.size()) {
        while (input.Reads[read].End <= at) ++read;
        const bool moreMayCome = nowMicros < input.Reads[read].AtMicros + input.EscDelayMicros;
        const std::string_view rest = std::string_view(input.Bytes).substr(at);
        const DecodedInput result = DecodeInput(rest, moreMayCome, keys, input.Reads[read].End - at);
        if (result.What == DecodedInput::Kind::Incomplete) break;
        // At least one byte goes, since a zero length would loop forever.
        at += std::max<std::size_t>(result.Length, 1);
        if (result.What != DecodedInput::Kind::Dropped) decoded.push_back(result);
    }
    input.Bytes.erase(0, at);
    std::size_t gone = 0;
    while (gone < input.Reads.size() && input.Reads[gone].End <= at) ++gone;
    input.Reads.erase(input.Reads.begin(), input.Reads.begin() + static_cast<std::ptrdiff_t>(gone));
    // With ends 3 and 8 and 5 bytes taken, the first read goes and the second ends at 3.
    for (PendingInput::Read& left : input.Reads) left.End -= at;
}

int64_t DecisionDeadline(const PendingInput& input) {
    if (input.Reads.empty()) return -1;
    // At exactly this time DecodeReady's strict comparison stops waiting.
    return input.Reads.front().AtMicros + input.EscDelayMicros;
}
