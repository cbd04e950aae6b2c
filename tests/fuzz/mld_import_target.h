// Imports any bytes with `mld import` in-process and checks what an import can never do: exit with
// a code other than 0 or 1 (2 only for --track or --channel with what is not a MIDI file), write a line the player would not play as written (a TONE or WAIT out of
// range, a comment that sounds or waits, a line of more than 255 characters), a comment longer than
// the editor keeps, two notes of one pitch side by side (heard as one), write a song out of all
// proportion to its input, or write a control byte other than a line end. Returns what went wrong,
// empty when nothing did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "mld/mld_program.h"
#include "song/song_interpreter.h"
#include "song_format/song_format.h"

// A control byte other than CR and LF, or an empty text.
inline std::string ControlByteIn(std::string_view text, const std::string& stream) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 && c != '\r' && c != '\n') return stream + " holds control byte " + std::to_string(byte);
    }
    return "";
}

// Why line is not a line of an imported song, or an empty text.
inline std::string FaultOfSongLine(std::string_view line) {
    if (line.size() > 255) return "a line of " + std::to_string(line.size()) + " characters";
    if (line.find_first_of("\r\n") != std::string_view::npos) return "a line end inside a line";
    const String255 text(line);
    const ToneReading tone = ReadToneLine(text);
    const WaitReading wait = ReadWaitLine(text);
    if (line.starts_with(';')) {
        if (tone.Sounds || wait.Waits) return "a comment that sounds or waits";
        if (line.size() > EditableLineLength) return "a comment longer than the editor keeps";
    } else if (line.starts_with("TONE ")) {
        if (!tone.Sounds || wait.VerbFound) return "a TONE line out of range";
    } else if (line.starts_with("WAIT ")) {
        if (!wait.Waits || tone.VerbFound) return "a WAIT line out of range";
    } else {
        return "neither a comment nor a TONE or WAIT line";
    }
    return "";
}

// What the first byte chooses, modulo ImportChoices: 0 the format recognised, then --from each of
// these in turn.
constexpr const char* ImportFormats[] = {"rtttl", "play", "midi", "ansi", "grub", "beep", "ton"};
constexpr int ImportChoices = static_cast<int>(std::size(ImportFormats)) + 1;
constexpr int MidiChoice = 3;

// The first byte chooses the format: recognised or one --from names, and for MIDI files a
// --track or --channel.
inline std::string ImportBytes(const uint8_t* data, std::size_t size) {
    if (size == 0) return "";
    std::vector<std::string> arguments = {"import"};
    const int chosen = data[0] % ImportChoices, option = data[0] / ImportChoices;
    if (chosen > 0) arguments.insert(arguments.end(), {"--from", ImportFormats[chosen - 1]});
    if (chosen == MidiChoice && option % 4 == 1) arguments.insert(arguments.end(), {"--track", std::to_string(option / 4 % 4 + 1)});
    if (chosen == MidiChoice && option % 4 == 2) arguments.insert(arguments.end(), {"--channel", std::to_string(option / 4 % 16 + 1)});
    arguments.push_back("-");
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    std::ostringstream out, err;
    const int code = RunMld(arguments, in, out, err);
    const bool choosing = arguments.size() > 4;
    if (code != ExitDone && code != ExitFailed && !(code == ExitUsage && choosing)) return "exit code " + std::to_string(code);
    if (code == ExitUsage) return "";
    const std::string song = out.str(), messages = err.str();
    if (code == ExitDone && song.empty()) return "success without a song";
    if (code == ExitFailed && messages.empty()) return "a failure without a message";
    for (const std::string& fault : {ControlByteIn(song, "the song"), ControlByteIn(messages, "stderr")})
        if (!fault.empty()) return fault;
    if (!song.empty() && !song.ends_with("\r\n")) return "the song does not end with CR LF";
    // The longest note, 360 s, takes 113 lines; it is written in three characters at the least.
    const std::size_t mostLines = 200 * size;
    std::size_t lines = 0, start = 0;
    std::string before;
    while (start < song.size()) {
        if (++lines > mostLines) return "more than 200 lines for each byte of input";
        const std::size_t end = song.find("\r\n", start);
        const std::string line = song.substr(start, end - start);
        if (const std::string fault = FaultOfSongLine(line); !fault.empty()) return fault + ": \"" + line + "\"";
        // Only a note longer than a line holds goes on in a TONE line of its frequency.
        const std::size_t hzEnd = line.rfind(' ');
        if (line.starts_with("TONE ") && before.starts_with(line.substr(0, hzEnd + 1)) &&
            before != line.substr(0, hzEnd + 1) + std::to_string(LongestTone))
            return "two notes of one pitch side by side: \"" + before + "\", \"" + line + "\"";
        before = line;
        start = end + 2;
    }
    return "";
}
