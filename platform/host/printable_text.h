// Text from outside (a file name, an environment value) shown in a message on the terminal: a
// character that could act on the terminal is shown as '?': a C0 control, DEL, or a C1 control
// (U+0080 to U+009F in UTF-8, or such a byte on its own, which some terminals take as ESC and a
// letter: 0x9B is CSI).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How many bytes from at make the next character of text (a UTF-8 sequence, or one byte that is
// none), and whether it could act on the terminal.
inline std::size_t NextShownCharacter(std::string_view text, std::size_t at, bool& control) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 1;
    for (std::size_t i = 1; i < length; ++i)
        if (at + i >= text.size() || (byte(at + i) & 0xC0) != 0x80) length = 1;
    control = length == 1 ? lead < 0x20 || (lead >= 0x7F && lead <= 0x9F) : lead == 0xC2 && byte(at + 1) <= 0x9F;
    return length;
}

inline std::string PrintableText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        bool control = false;
        const std::size_t length = NextShownCharacter(text, at, control);
        if (control) shown += '?';
        else shown.append(text.substr(at, length));
        at += length;
    }
    return shown;
}

// A line of a note built in a buffer of its own, cut to fit: what a crash handler says, which may
// not allocate. Async-signal-safe.
template <std::size_t Room>
struct NoteLine {
    char Text[Room] = {};
    std::size_t Length = 0;

    void Clear() {
        Length = 0;
        Text[0] = '\0';
    }
    void Add(std::string_view text, bool printable = false) {
        for (std::size_t at = 0; at < text.size();) {
            bool control = false;
            const std::size_t length = NextShownCharacter(text, at, control);
            const bool asMark = printable && control;
            const std::size_t adding = asMark ? 1 : length;
            if (Length + adding >= Room) break;
            for (std::size_t i = 0; i < adding; ++i) Text[Length++] = asMark ? '?' : text[at + i];
            at += length;
        }
        Text[Length] = '\0';
    }
    // before and the name, shown safe; otherwise when there is no name.
    const char* SayName(std::string_view before, const char* name, std::string_view otherwise) {
        Clear();
        if (name == nullptr) {
            Add(otherwise);
        } else {
            Add(before);
            Add(name, true);
        }
        return Text;
    }
};
