/*
 * Turns code page 437 into the locale's encoding a byte at a time: byte to code point, to UTF-8,
 * to that encoding, with the caller's unshown filling in where a character is refused. One
 * converter serves a whole call and holds its iconv descriptor until then.
 */
#include "mld/locale_text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "text/cp437_glyphs.h"

namespace {

bool IsControl(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// The name of the encoding the user's locale writes; "ANSI_X3.4-1968" (ASCII) when the locale the
// environment names does not exist.
std::string LocaleEncoding() {
    const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr)) return "ANSI_X3.4-1968";
    // Copied before freelocale, since the text nl_langinfo_l returns belongs to the locale object.
    std::string encoding = nl_langinfo_l(CODESET, user);
    freelocale(user);
    return encoding;
}

// A conversion from UTF-8 into the locale's encoding, one character at a time.
class LocaleConverter {
public:
    explicit LocaleConverter(const std::string& encoding)
        : Utf8(encoding == "UTF-8"), Converter(Utf8 ? Invalid() : iconv_open(encoding.c_str(), "UTF-8")) {}
    ~LocaleConverter() {
        if (Converter != Invalid()) iconv_close(Converter);
    }
    LocaleConverter(const LocaleConverter&) = delete;
    LocaleConverter& operator=(const LocaleConverter&) = delete;

    // False when the encoding has no such character.
    bool Append(std::string& out, char32_t codePoint) {
        std::string utf8;
        AppendUtf8(utf8, codePoint);
        if (Utf8 || codePoint < 0x80) {
            out += utf8;
            return true;
        }
        if (Converter == Invalid()) return false;
        char converted[16];
        char* in = utf8.data();
        char* to = converted;
        std::size_t inLeft = utf8.size(), outLeft = sizeof converted;
        // Back to the initial state, so that nothing of an earlier or failed conversion reaches
        // this character.
        iconv(Converter, nullptr, nullptr, nullptr, nullptr);
        if (iconv(Converter, &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1)) return false;
        out.append(converted, static_cast<std::size_t>(to - converted));
        return true;
    }

private:
    static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }

    // Declared before Converter, whose initialiser reads it.
    bool Utf8;
    iconv_t Converter;
};

}  // namespace

std::string Cp437InLocale(std::string_view cp437, std::string (*unshown)(uint8_t byte)) {
    LocaleConverter converter(LocaleEncoding());
    std::string text;
    for (const char c : cp437) {
        const auto byte = static_cast<uint8_t>(c);
        // Control bytes are tested first: 0x0A goes to unshown although its conversion could
        // succeed.
        if (IsControl(byte) || !converter.Append(text, GlyphOfCp437(byte))) text += unshown(byte);
    }
    return text;
}
