// Reads a recording of what a program sent its terminal ("MICROS COUNT\n" then COUNT bytes, again
// and again) and prints the tones a terminal would play from it, each a line
// "tone ARRIVED_MICROS HZ SECONDS" (a tone's pieces joined), each note as it was sent a line
// "piece ARRIVED_MICROS HZ SECONDS", "error WHAT" for music no terminal would read, and the screen
// as libvterm shows it from all the bytes ("all |ROW|") and from the bytes that are not music
// ("screen |ROW|"). --wide: the terminal plays DECPS's wide range.
#include <vterm.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/sound/terminal_tone_decoder.h"

namespace {

constexpr int Rows = 25, Columns = 80;

void PrintScreen(const char* label, const std::string& bytes) {
    VTerm* vt = vterm_new(Rows, Columns);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt, bytes.data(), bytes.size());
    for (int row = 0; row < Rows; ++row) {
        std::string text;
        for (int column = 0; column < Columns; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
            const uint32_t c = cell.chars[0] == 0 ? ' ' : cell.chars[0];
            // Beyond ASCII as character references: the lines stay plain text.
            if (c < 0x80) {
                text += static_cast<char>(c);
            } else {
                text += "&#" + std::to_string(c) + ";";
            }
        }
        std::printf("%s |%s|\n", label, text.c_str());
    }
    vterm_free(vt);
}

}  // namespace

int main(int argc, char** argv) {
    const bool wide = argc == 3 && std::string(argv[1]) == "--wide";
    if (argc != 2 && !wide) {
        std::fprintf(stderr, "usage: tone_replay [--wide] RECORDING\n");
        return 2;
    }
    std::ifstream in(argv[argc - 1], std::ios::binary);
    std::vector<ArrivedBytes> chunks;
    std::string all;
    long long micros = 0;
    std::size_t count = 0;
    while (in >> micros >> count) {
        in.get();
        std::string bytes(count, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(count));
        chunks.push_back({micros, bytes});
        all += bytes;
    }
    const DecodedStream decoded = DecodeTerminalTones(chunks, wide);
    const auto print = [](const char* label, const DecodedTone& tone) {
        std::printf("%s %lld %.3f %.4f\n", label,
                    static_cast<long long>(tone.ArrivedMicros) + static_cast<long long>(tone.AfterArrival * 1e6),
                    tone.Hz, tone.Seconds);
    };
    for (const DecodedTone& tone : HeardTones(decoded)) print("tone", tone);
    for (const DecodedTone& piece : decoded.Tones) print("piece", piece);
    for (const std::string& error : decoded.Errors) std::printf("error %s\n", error.c_str());
    PrintScreen("all", all);
    PrintScreen("screen", decoded.Screen);
    return 0;
}
