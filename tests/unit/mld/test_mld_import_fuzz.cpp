#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/fuzz/mld_import_target.h"
#include "tests/unit/fuzz_pieces.h"

namespace {

std::string Import(const std::string& bytes) {
    return ImportBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A short fuzzing run on every test, from a fixed seed: tunes of both formats built from pieces
// that are sound alone and at the limits of each field, several to an input, half of the inputs
// with random bytes among the pieces.
TEST(MldImportFuzz, RandomTunesImportWithinTheRules) {
    std::mt19937 random(20261222);
    const char* defaults[] = {"d=1,", "d=4,", "d=32,", "d=64,", "o=0,", "o=4,", "o=9,", "b=1,", "b=63,", "b=900,", " "};
    const char* notes[] = {"a,", "8c#.,", "1p,", "32e7,", "h,", "p,", "b9,", "c0,", "1a.,", "64g#4,", " ,", "tone "};
    const char* commands[] = {"T32 ", "T255 ", "L1 ", "L64 ", "O0 ", "O6 ", "< ", "> ", "A ", "C# ", "D-8 ", "E+. ",
                              "B.. ", "N0 ", "N1 ", "N84 ", "P1 ", "P64. ", "ML ", "MS ", "MN ", "MF ", "\t"};
    const char* lineEnds[] = {"\r\n", "\n", "\r", "\r\n\r\n"};
    for (int round = 0; round < 3000; ++round) {
        const bool noisy = random() % 2 == 0;
        std::string bytes(1, static_cast<char>(random() % 3));
        const int tunes = 1 + static_cast<int>(random() % 3);
        for (int tune = 0; tune < tunes; ++tune) {
            if (random() % 2 == 0)
                bytes += RandomPieces(random, notes, 4, noisy) + ":" + RandomPieces(random, defaults, 6, noisy) + ":" +
                         RandomPieces(random, notes, 20, noisy);
            else
                bytes += RandomPieces(random, commands, 30, noisy);
            bytes += lineEnds[random() % std::size(lineEnds)];
        }
        const std::string fault = Import(bytes);
        ASSERT_EQ(fault, "") << "input: \"" << bytes.substr(1) << "\" format " << int(bytes[0]);
    }
}

std::string Big(uint32_t value, int size) {
    std::string bytes;
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift & 0xFF);
    return bytes;
}

// MIDI files of sound chunks and events, and of events at their limits (longest times, shortest
// tempo, keys struck twice, running status after meta events), now and then cut or with a random
// byte.
TEST(MldImportFuzz, RandomMidiFilesImportWithinTheRules) {
    std::mt19937 random(20261224);
    const std::string events[] = {
        std::string("\x00\x90\x45\x64", 4), std::string("\x10\x80\x45\x00", 4), std::string("\x00\x45\x00", 3),
        std::string("\x81\x00\x99\x24\x64", 5), std::string("\x00\x91\x7F\x7F", 4), std::string("\x00\x3C\x50", 3),
        std::string("\xFF\xFF\xFF\x7F\x80\x3C\x00", 7), std::string("\x00\xFF\x51\x03\x00\x00\x01", 7),
        std::string("\x00\xFF\x03\x02" "ab", 6),
        std::string("\x00\xF0\x02\x01\xF7", 5), std::string("\x00\xC0\x05", 3), std::string("\x00\xE0\x00\x40", 4),
        std::string("\x00\xFF\x2F\x00", 4),
    };
    for (int round = 0; round < 2000; ++round) {
        std::string file = "MThd" + Big(6, 4) + Big(static_cast<uint32_t>(random() % 8 == 0 ? 2 : random() % 2), 2);
        const int tracks = static_cast<int>(1 + random() % 3);
        file += Big(tracks, 2) + Big(random() % 8 == 0 ? 0xE728 : static_cast<uint32_t>(random() % 1000), 2);
        for (int track = 0; track < tracks; ++track) {
            std::string body = std::string("\x00\x90\x40\x64", 4);
            const bool noisy = random() % 2 == 0;
            const int count = static_cast<int>(random() % 40);
            for (int i = 0; i < count; ++i)
                body += noisy && random() % 16 == 0 ? std::string(1, static_cast<char>(random() % 256))
                                                    : events[random() % std::size(events)];
            if (random() % 4 != 0) body += std::string("\x00\xFF\x2F\x00", 4);
            if (random() % 8 == 0) file += "XTRA" + Big(2, 4) + "zz";
            file += "MTrk" + Big(static_cast<uint32_t>(body.size()), 4) + body;
        }
        if (random() % 6 == 0) file.resize(random() % file.size());
        const auto choice = random() % 2 == 0 ? 0 : MidiChoice + ImportChoices * (random() % 12);
        const std::string bytes = std::string(1, static_cast<char>(choice)) + file;
        ASSERT_EQ(Import(bytes), "") << "round " << round;
    }
}

// Screens of text, colours and music strings, some without SO or of commands PLAY does not have.
TEST(MldImportFuzz, RandomAnsiScreensImportWithinTheRules) {
    std::mt19937 random(20261225);
    const char* pieces[] = {"\x1b[MF", "\x1b[MB", "\x1b[N", "\x1b[M", "\x1b[1;31m", "\x1b[0m", "\x0e", "\r\n", "text ",
                            "T255", "L64", "O6", "C#", "P1.", "ML", "MS", "N84", "<", ">", "X", "T1"};
    for (int round = 0; round < 2000; ++round) {
        const std::string bytes = std::string(1, static_cast<char>(random() % 2 == 0 ? 0 : 4)) +
                                  RandomPieces(random, pieces, 60, random() % 2 == 0);
        ASSERT_EQ(Import(bytes), "") << "input: \"" << bytes.substr(1) << "\"";
    }
}

const char* AnyOf(std::mt19937& random, std::span<const char* const> texts) { return texts[random() % texts.size()]; }

std::string LineEnd(std::mt19937& random) { return random() % 2 == 0 ? "\n" : "\r\n"; }

// Lines of a tempo and pairs, bare, in the loader's setting (quoted or not) or its play command.
std::string RandomGrubTunes(std::mt19937& random) {
    const char* prefixes[] = {"", "GRUB_INIT_TUNE=", "GRUB_INIT_TUNE=\"", "GRUB_INIT_TUNE='", "  play ", "# ", "A=1 "};
    const char* tempos[] = {"1", "60", "480", "1750", "6000", "65535", "99999999"};
    const char* pitches[] = {"0", "1", "440", "440", "4050", "20000", "99999999"};
    const char* beats[] = {"0", "1", "1", "2", "5", "100", "3200"};
    std::string text;
    for (int line = static_cast<int>(random() % 4); line >= 0; --line) {
        const std::string prefix = AnyOf(random, prefixes);
        text += prefix + AnyOf(random, tempos);
        for (int pair = static_cast<int>(random() % 12); pair > 0; --pair)
            text += std::string(" ") + AnyOf(random, pitches) + " " + AnyOf(random, beats);
        if (random() % 8 == 0) text += " 440";
        if (prefix.ends_with('"') || prefix.ends_with('\'')) text += prefix.back();
        text += LineEnd(random);
    }
    return text;
}

// beep commands of options at their limits, joined as the shell joins them, now and then with
// something else of the shell's.
std::string RandomBeepLines(std::mt19937& random) {
    const char* options[] = {"-f ", "-f", "-l ", "-l", "-r ", "-d ", "-D "};
    const char* values[] = {"440", "0.5", "20000", "261.63", "0", "1", "200", "320000", "3", "100", "'50'", "\"6\"0"};
    const char* flags[] = {"-n", "--new", "-e /dev/x", "--device=y", "--device z"};
    const char* joins[] = {" && ", "; ", "\n", " \\\n", "\r\n$ "};
    const char* shell[] = {"$(", "`", "|", ">", "-s", "echo", "$F", "'", "\"", "&", "(", "#", "\\"};
    std::string text = random() % 2 == 0 ? "$ beep" : "beep";
    for (int word = static_cast<int>(random() % 16); word > 0; --word) {
        const auto kind = random() % 16;
        if (kind < 9) text += std::string(" ") + AnyOf(random, options) + AnyOf(random, values);
        else if (kind < 12) text += std::string(" ") + AnyOf(random, flags);
        else if (kind < 15) text += std::string(AnyOf(random, joins)) + "beep";
        else text += std::string(" ") + AnyOf(random, shell);
    }
    return text + LineEnd(random);
}

// Tone files of every command with numbers at their limits, comments and Visual text.
std::string RandomToneFile(std::mt19937& random) {
    const char* commands[] = {"Time ", "t ", "Rest ", "r ", "Stacato ", "s ", "a ", "C ", "b9 ", "c0 ", "440 ",
                              "0 ", "20000.5 ", "a\t"};
    const char* numbers[] = {"0", "1", "5", "10", "320", "1000", "320000"};
    const char* others[] = {"o 0", "o 9", "Octave +1", "o -1", "p +.10", "p -1.0", "Pitch 523.50", "p 1",
                            "Visual text \\", "v TONE 440 10", ":comment", " indented", "Quit"};
    std::string text;
    for (int line = static_cast<int>(random() % 30); line >= 0; --line) {
        if (random() % 4 == 0) text += AnyOf(random, others);
        else text += std::string(AnyOf(random, commands)) + AnyOf(random, numbers) + (random() % 4 == 0 ? " text" : "");
        text += LineEnd(random);
    }
    return text;
}

// Each byte of half the texts is now and then a random one instead.
std::string Noisy(std::mt19937& random, std::string text) {
    if (random() % 2 == 0) return text;
    for (char& c : text)
        if (random() % 24 == 0) c = static_cast<char>(random() % 256);
    return text;
}

// Boot-loader tunes, speaker command lines and tone files, recognised or read as any of the
// three.
TEST(MldImportFuzz, RandomTunesOfTheSpeakerFormatsImportWithinTheRules) {
    std::mt19937 random(20261227);
    std::string (*const generators[])(std::mt19937&) = {RandomGrubTunes, RandomBeepLines, RandomToneFile};
    const int from[] = {0, 5, 6, 7};  // recognised, --from grub, beep or ton
    for (int round = 0; round < 3000; ++round) {
        const std::size_t format = random() % 3;
        const char choice = static_cast<char>(random() % 2 == 0 ? from[format + 1] : from[random() % 4]);
        const std::string bytes = choice + Noisy(random, generators[format](random));
        ASSERT_EQ(Import(bytes), "") << "input: \"" << bytes.substr(1) << "\" format " << int(bytes[0]);
    }
}

// Inputs the fuzzer found faults with.
TEST(MldImportFuzz, FoundInputs) {
    const std::string found[] = {
        // Dots multiplied a note's length without end: gigabytes of TONE lines.
        std::string("\0\re", 3) + std::string(48, '.') + "ee\r\r",
        std::string("\0e", 2) + std::string(30, '.'),  // the same, quicker to see
        // A tab after a note went into its warning on stderr.
        "\x02P\nP\nDD\n\xbe\x02\n\xc6\nD\n\"\x01" + std::string(7, '\0') + "\n\"\n\n O0L7 BBDEDEE\n\xc6\nD\nD\x02\n\xc6"
        "DDeeeeeeeed\nD\nD\re\re\reee\r\nD\re\re\r\nD\nD\re\re\nD\x02\n\xc6\nD\"\n\n\"\n\n O0L7 BBDEDEE\n\xc6\nD"
        "\nD\x02\n\xc6\nD*\reee\r\n\n\n O0L7 BD\te\re\rB",
        // A tone file's frequency of 1e74 Hz: no whole number held it, and the octaves it was
        // moved by never ended.
        std::string("\0: x\n6", 6) + std::string(70, '2') + " 440\n",
    };
    for (const std::string& bytes : found) EXPECT_EQ(Import(bytes), "");
    // A MIDI header that claims 16 MB: read past the end of the input.
    EXPECT_EQ(Import(std::string("\x03MThd\x00\xff\xff\x05\x00\x01\x00\x03\x25\x01", 15) + "MTrk"), "");
}

}  // namespace
