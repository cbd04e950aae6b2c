/*
 * Builds padded, upper-cased, shortened and numeric texts as String255 values and keeps no state
 * between calls. FitLeft and FitRight share Padding, and both keep the start of a text that is too
 * long.
 */
#include "text/string_helpers.h"

#include <string>

namespace {

// A negative count would become a huge size_t, so it gives an empty string instead.
String255 Padding(int count, uint8_t pad) {
    return String255(std::string(static_cast<std::size_t>(count > 0 ? count : 0), static_cast<char>(pad)));
}

}  // namespace

void InitStringHelpers() {}

String255 FitLeft(const String255& text, uint8_t width, uint8_t pad) {
    if (text.Length() > width) return text.Copy(1, width);
    String255 fitted = text;
    fitted += Padding(width - text.Length(), pad);
    return fitted;
}

String255 FitRight(const String255& text, uint8_t width, uint8_t pad) {
    if (text.Length() > width) return text.Copy(1, width);
    String255 fitted = Padding(width - text.Length(), pad);
    fitted += text;
    return fitted;
}

uint8_t UpperCharacter(uint8_t character) {
    return character >= 'a' && character <= 'z' ? static_cast<uint8_t>(character - 'a' + 'A') : character;
}

String255 UpperText(const String255& text) {
    String255 upper = text;
    for (int position = 1; position <= upper.Length(); ++position) upper.Set(position, UpperCharacter(upper.At(position)));
    return upper;
}

String255 ShortenFromLeft(const String255& text, int length) {
    String255 shortened;
    shortened.Append(static_cast<char>(ShortenedMark));
    // For 12 characters and a length of 8, Copy starts at 12 - 8 + 2 = 6 and takes characters 6 to
    // 12; these seven and the mark make eight.
    shortened += text.Copy(text.Length() - length + 2);
    return shortened;
}

int LastIndexOf(uint8_t character, const String255& text) {
    // Searching from the end makes the first match the last occurrence; an empty text skips the
    // loop and gives 0.
    for (int position = text.Length(); position >= 1; --position)
        if (text.At(position) == character) return position;
    return 0;
}

String255 NumberText(int32_t number) { return String255(std::to_string(number)); }
