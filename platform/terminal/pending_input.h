// The bytes read from the terminal that wait to be decoded, with when each read came: a sequence
// split over a slow link is joined while it completes within the escape delay, and an ESC that
// came alone stays the Esc key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.h"

// ncurses' ESCDELAY, in milliseconds, when the environment does not say.
constexpr int64_t DefaultEscDelayMicros = 100000;

struct PendingInput {
    struct Read {
        std::size_t End;  // where its bytes end in Bytes
        int64_t AtMicros;
    };
    std::string Bytes;
    std::vector<Read> Reads;  // oldest first; the last ends at Bytes.size()
    int64_t EscDelayMicros = DefaultEscDelayMicros;
};

// The value of ESCDELAY (milliseconds) as microseconds; the default when it is unset or no number.
int64_t EscDelayFrom(const char* value);

// Keeps what one read gave, at nowMicros. Beyond a limit, input is dropped as the PC's buffer would.
void AddRead(PendingInput& input, std::string_view bytes, int64_t nowMicros);
// Decodes what can be decided at nowMicros into decoded (keys and mouse reports, in order).
void DecodeReady(PendingInput& input, int64_t nowMicros, const KeyTable& keys, std::vector<DecodedInput>& decoded);
// When what waits must be decided even without more bytes; -1 when nothing waits.
int64_t DecisionDeadline(const PendingInput& input);
