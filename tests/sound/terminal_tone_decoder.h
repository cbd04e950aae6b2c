// Reads back what a terminal would play from the bytes it is sent: DECPS (CSI Pv ; Pd ; Pn ... , ~,
// Pd in 1/32 s, Pn 1 to 25 for C5 to C7, 0 a rest; a terminal with the wide range also plays 41 to
// 137 for C0 to C8, where 101 is C5) and ANSI music (CSI | then a PLAY string to SO,
// which must be followed by SI). Written from those formats alone; every other byte is kept as the
// screen's.
#pragma once

#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DecodedTone {
    int64_t ArrivedMicros = 0;  // when the sequence's last byte came
    double Hz = 0;              // 0: a rest
    double Seconds = 0;
    double AfterArrival = 0;  // the notes of one sequence play one after another
};

struct DecodedStream {
    std::vector<DecodedTone> Tones;
    std::string Screen;               // the bytes that are not music
    std::vector<std::string> Errors;  // sequences no terminal would read as music
};

struct ArrivedBytes {
    int64_t AtMicros = 0;
    std::string Bytes;
};

namespace tone_decoder {

// 0 for a note the terminal does not play.
inline double DecpsHz(int note, bool wide) {
    constexpr double C5 = 523.2511306011972;
    if (note >= 1 && note <= 25) return C5 * std::pow(2.0, (note - 1) / 12.0);
    if (wide && note >= 41 && note <= 137) return C5 * std::pow(2.0, (note - 101) / 12.0);
    return 0;
}

inline void ReadPlayString(std::string_view play, int64_t at, DecodedStream& out) {
    int tempo = 120, length = 4, octave = 4;  // PLAY's defaults
    double offset = 0;
    auto add = [&](double hz, double seconds) {
        out.Tones.push_back({at, hz, seconds, offset});
        offset += seconds;
    };
    std::size_t i = 0;
    auto number = [&](int fallback) {
        if (i >= play.size() || std::isdigit(static_cast<unsigned char>(play[i])) == 0) return fallback;
        int value = 0;
        while (i < play.size() && std::isdigit(static_cast<unsigned char>(play[i])) != 0)
            value = value * 10 + (play[i++] - '0');
        return value;
    };
    auto seconds = [&](int divisor) {
        double s = 240.0 / tempo / divisor;
        double dot = s / 2;
        while (i < play.size() && play[i] == '.') s += dot, dot /= 2, ++i;
        return s;
    };
    static const int Semitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A to G
    while (i < play.size()) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(play[i++])));
        if (c == 'T') {
            tempo = number(120);
            if (tempo < 32 || tempo > 255) out.Errors.push_back("T out of 32 to 255");
        } else if (c == 'O') {
            octave = number(4);
            if (octave > 6) out.Errors.push_back("O out of 0 to 6");
        } else if (c == 'L') {
            length = number(4);
            if (length < 1 || length > 64) out.Errors.push_back("L out of 1 to 64");
        } else if (c == 'M') {
            const char m =
                i < play.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(play[i++]))) : '\0';
            if (std::string_view("FBNLS").find(m) == std::string_view::npos) out.Errors.push_back("bad M");
        } else if (c == 'P') {
            const int divisor = number(length);
            add(0, seconds(divisor));
        } else if (c >= 'A' && c <= 'G') {
            int semitone = Semitone[c - 'A'] + 12 * octave;
            if (i < play.size() && (play[i] == '#' || play[i] == '+')) ++semitone, ++i;
            else if (i < play.size() && play[i] == '-') --semitone, ++i;
            const int divisor = number(length);
            add(32.70319566257483 * std::pow(2.0, semitone / 12.0), seconds(divisor));  // O3 holds middle C
        } else {
            out.Errors.push_back(std::string("not a PLAY letter: ") + c);
        }
    }
}

}  // namespace tone_decoder

// wideDecps: the terminal plays DECPS's wide range.
inline DecodedStream DecodeTerminalTones(const std::vector<ArrivedBytes>& chunks, bool wideDecps = false) {
    DecodedStream out;
    std::string stream;
    std::vector<int64_t> arrival;  // of each byte
    for (const ArrivedBytes& chunk : chunks) {
        stream += chunk.Bytes;
        arrival.insert(arrival.end(), chunk.Bytes.size(), chunk.AtMicros);
    }
    std::size_t i = 0;
    while (i < stream.size()) {
        if (stream.compare(i, 3, "\x1b[|") == 0) {
            const std::size_t end = stream.find('\x0e', i + 3);
            if (end == std::string::npos) {
                out.Errors.push_back("ANSI music without SO");
                break;
            }
            tone_decoder::ReadPlayString(std::string_view(stream).substr(i + 3, end - i - 3), arrival[end], out);
            if (end + 1 >= stream.size() || stream[end + 1] != '\x0f') out.Errors.push_back("SO without SI");
            i = end + 2;
            continue;
        }
        if (stream.compare(i, 2, "\x1b[") == 0) {
            // A CSI: parameters, intermediates, a final byte. DECPS is the one ending in ", ~".
            std::size_t end = i + 2;
            while (end < stream.size() && (stream[end] < 0x40 || stream[end] > 0x7e)) ++end;
            if (end >= stream.size()) {
                out.Screen += stream.substr(i);
                break;
            }
            if (stream[end] == '~' && stream[end - 1] == ',') {
                std::vector<int> values;
                int value = 0;
                for (std::size_t k = i + 2; k < end - 1; ++k) {
                    if (stream[k] == ';') {
                        values.push_back(value);
                        value = 0;
                    } else if (std::isdigit(static_cast<unsigned char>(stream[k])) != 0) {
                        value = value * 10 + (stream[k] - '0');
                    } else {
                        out.Errors.push_back("DECPS with a byte other than digits and ;");
                    }
                }
                values.push_back(value);
                if (values.size() < 3) out.Errors.push_back("DECPS without a note");
                for (std::size_t n = 2; n < values.size(); ++n) {
                    const double hz = values[n] == 0 ? 0 : tone_decoder::DecpsHz(values[n], wideDecps);
                    if (values[1] > 255 || (values[n] != 0 && hz == 0)) out.Errors.push_back("DECPS out of range");
                    out.Tones.push_back({arrival[end], hz, values[1] / 32.0,
                                         static_cast<double>(n - 2) * values[1] / 32.0});
                }
                i = end + 1;
                continue;
            }
            out.Screen += stream.substr(i, end + 1 - i);
            i = end + 1;
            continue;
        }
        if (stream[i] == '\x0e' || stream[i] == '\x0f') out.Errors.push_back("a shift outside ANSI music");
        out.Screen += stream[i++];
    }
    return out;
}

// The decoded notes with the pieces of a tone joined: what a listener hears.
inline std::vector<DecodedTone> HeardTones(const DecodedStream& decoded) {
    constexpr double Unit = 1.0 / 32;
    std::vector<DecodedTone> heard;
    double endOfLast = -1;
    for (const DecodedTone& tone : decoded.Tones) {
        const double start = static_cast<double>(tone.ArrivedMicros) / 1e6 + tone.AfterArrival;
        if (!heard.empty() && std::abs(heard.back().Hz - tone.Hz) < 0.01 && std::abs(start - endOfLast) < Unit) {
            heard.back().Seconds += tone.Seconds;
        } else {
            heard.push_back(tone);
        }
        endOfLast = std::max(start, endOfLast) + tone.Seconds;
    }
    return heard;
}
