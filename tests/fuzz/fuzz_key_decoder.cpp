// libFuzzer entry: any bytes from a terminal decode into valid PC keys and sane mouse events,
// every step takes bytes, and nothing is left undecided at the end.
#include <cstdlib>
#include <string_view>

#include "platform/terminal/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const KeyTable keys = KeyTableFromTerminfo([](const char* name) -> std::string {
        // A few entries as xterm has them, so the table lookups run too.
        const std::string_view n(name);
        if (n == "kcuu1") return "\x1bOA";
        if (n == "kf1") return "\x1bOP";
        if (n == "kLFT5") return "\x1b[1;5D";
        return "";
    });
    if (size == 0) return 0;
    // The first byte says how the bytes came: all in one read, or the first of each step alone or
    // with one or two more.
    const std::size_t together = data[0] % 4 == 0 ? std::string_view::npos : data[0] % 4;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    MouseTracker mouse;
    std::vector<InputEvent> events;
    while (!bytes.empty()) {
        const DecodedInput decoded = DecodeInput(bytes, false, keys, together);
        if (decoded.What == DecodedInput::Kind::Incomplete || decoded.Length == 0 || decoded.Length > bytes.size())
            std::abort();
        if (decoded.What == DecodedInput::Kind::Key && decoded.Key.Valid && decoded.Key.Character == 0 &&
            decoded.Key.ScanCode == 0)
            std::abort();
        if (decoded.What == DecodedInput::Kind::Mouse) TrackMouse(mouse, decoded.Mouse, events);
        bytes.remove_prefix(decoded.Length);
    }
    return 0;
}
