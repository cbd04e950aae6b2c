/*
 * Builds the track's events in a buffer first, because the chunk header in front of them states
 * their length, then joins header and track. Event writes each time as the distance from the last
 * one through lastTick, so events must be added in time order.
 */
#include "mld/formats/midi_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "mld/formats/note_lengths.h"

namespace {

// 500 ticks to a quarter of half a second: a tick is a millisecond, a hundredth ten ticks.
constexpr int TicksPerQuarter = 500;
constexpr uint32_t MicrosPerQuarter = 500000;
constexpr double TicksPerHundredth = 10;
constexpr uint8_t Velocity = 100;

void Number(std::string& bytes, uint32_t value, int size) {
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift & 0xFF);
}

void Quantity(std::string& bytes, uint32_t value) {
    // Built from the lowest seven bits up, then reversed: 480 gives 0x60 and 0x83, written 0x83
    // 0x60.
    std::string reversed(1, static_cast<char>(value & 0x7F));
    while ((value >>= 7) != 0) reversed += static_cast<char>(0x80 | (value & 0x7F));
    bytes.append(reversed.rbegin(), reversed.rend());
}

void Event(std::string& track, uint32_t& lastTick, uint32_t tick, std::initializer_list<uint8_t> event) {
    Quantity(track, tick - lastTick);
    lastTick = tick;
    for (const uint8_t byte : event) track += static_cast<char>(byte);
}

}  // namespace

MldResult<std::string> WriteMidiTune(const Tune& tune) {
    MldResult<std::string> written;
    std::string track;
    uint32_t lastTick = 0;
    if (!tune.Name.empty()) {
        Quantity(track, 0);
        track += "\xFF\x03";
        Quantity(track, static_cast<uint32_t>(tune.Name.size()));
        track += tune.Name;
    }
    Event(track, lastTick, 0,
          {0xFF, 0x51, 3, MicrosPerQuarter >> 16 & 0xFF, MicrosPerQuarter >> 8 & 0xFF, MicrosPerQuarter & 0xFF});
    double exact = 0;
    for (const TuneEvent& event : tune.Events) {
        // Rounded from the running sum, so errors do not pile up: three notes of 33.33 hundredths
        // end at ticks 333, 667 and 1000.
        const auto start = static_cast<uint32_t>(std::llround(exact * TicksPerHundredth));
        exact += event.Hundredths;
        const auto end = static_cast<uint32_t>(std::llround(exact * TicksPerHundredth));
        // Rests write no event; their time shows in the next event's distance.
        if (event.Hz == 0 || end == start) continue;
        const auto key = static_cast<uint8_t>(std::clamp(KeyOfHz(event.Hz), 0, 127));
        Event(track, lastTick, start, {0x90, key, Velocity});
        Event(track, lastTick, end, {0x80, key, 0});
    }
    // Placed at the tune's full length, which keeps a closing rest.
    Event(track, lastTick, static_cast<uint32_t>(std::llround(exact * TicksPerHundredth)), {0xFF, 0x2F, 0});
    std::string& file = written.Output;
    file += "MThd";
    Number(file, 6, 4);
    Number(file, 0, 2);
    Number(file, 1, 2);
    Number(file, TicksPerQuarter, 2);
    file += "MTrk";
    Number(file, static_cast<uint32_t>(track.size()), 4);
    file += track;
    return written;
}
