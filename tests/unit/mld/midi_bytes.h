// Standard MIDI files for tests, written byte by byte here so that they do not come from mld's
// own writer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

inline std::string Bytes(std::initializer_list<int> bytes) {
    std::string text;
    for (const int byte : bytes) text += static_cast<char>(byte);
    return text;
}

inline std::string Be(uint32_t value, int size) {
    std::string text;
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) text += static_cast<char>(value >> shift & 0xFF);
    return text;
}

inline std::string MidiHeader(int format, int tracks, int division) {
    return "MThd" + Be(6, 4) + Be(format, 2) + Be(tracks, 2) + Be(division, 2);
}

// A track chunk of the events given, with the end-of-track event added.
inline std::string MidiTrack(const std::string& events) {
    const std::string body = events + Bytes({0x00, 0xFF, 0x2F, 0x00});
    return "MTrk" + Be(static_cast<uint32_t>(body.size()), 4) + body;
}
