// Text from outside (a file name, an environment value) shown in a message on the terminal: a byte
// that could act on the terminal is shown as '?'.
#pragma once

#include <string>
#include <string_view>

inline std::string PrintableText(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return shown;
}
