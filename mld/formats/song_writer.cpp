#include "mld/formats/song_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "song/song_interpreter.h"
#include "platform/host/host.h"
#include "text/string_helpers.h"

namespace {

struct Writer {
    SongLines Song;
    double ExactEnd = 0;       // hundredths, as the tune has them
    int64_t WrittenEnd = 0;    // hundredths, as the song lines add up
    int64_t PendingSilence = 0;
};

// Each line holds at most the longest its verb allows; the rest goes on in the next lines.
void WriteRepeated(Writer& writer, const std::string& verbAndFields, int64_t length, int64_t longest) {
    while (length > 0) {
        const int64_t part = std::min(length, longest);
        writer.Song.Lines.push_back(verbAndFields + std::to_string(part));
        length -= part;
    }
}

void FlushSilence(Writer& writer) {
    WriteRepeated(writer, "WAIT ", writer.PendingSilence, LongestWait);
    writer.PendingSilence = 0;
}

std::string HzText(double hz) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f Hz", hz);
    return text;
}

}  // namespace

int FoldIntoToneRange(double hz, int& octaves) {
    octaves = 0;
    while (std::lround(hz) < LowestToneHz) {
        hz *= 2;
        ++octaves;
    }
    while (std::lround(hz) > HighestToneHz) {
        hz /= 2;
        --octaves;
    }
    // The speaker sounds TimerClockHz div (TimerClockHz div hz). For high notes plain rounding can
    // land on a divisor that sounds a hertz or more from what the exact frequency would give; then
    // the whole number next to it that sounds closest to that is taken instead.
    auto sounded = [](double value) { return TimerClockHz / std::floor(TimerClockHz / value); };
    const double wanted = sounded(hz);
    int best = static_cast<int>(std::lround(hz));
    if (std::abs(sounded(best) - wanted) < 1.0) return best;
    const int below = static_cast<int>(std::floor(hz));
    for (const int candidate : {below, below + 1, below - 1, below + 2}) {
        if (candidate < LowestToneHz || candidate > HighestToneHz) continue;
        if (std::abs(sounded(candidate) - wanted) < std::abs(sounded(best) - wanted)) best = candidate;
    }
    return best;
}

std::string NameComment(const std::string& name) {
    std::string comment = ";";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        comment += byte < 32 || byte == 127 ? ' ' : c;
    }
    if (comment.size() > 255) comment.resize(255);
    // A comment that holds a verb with a number in the right place would sound or wait; a blank
    // inside the verb keeps the name readable and the comment silent.
    for (;;) {
        const String255 line(comment);
        if (!ReadToneLine(line).Sounds && !ReadWaitLine(line).Waits) return comment;
        const String255 upper = UpperText(comment);
        auto at = std::string_view(upper.View()).find(ReadToneLine(line).Sounds ? "TONE" : "WAIT");
        comment.insert(at + 2, " ");
        if (comment.size() > 255) comment.resize(255);
    }
}

SongLines TuneToSongLines(const Tune& tune) {
    Writer writer;
    writer.Song.Lines.push_back(NameComment(tune.Name));
    for (const TuneEvent& event : tune.Events) {
        writer.ExactEnd += event.Hundredths;
        const int64_t end = std::llround(writer.ExactEnd);
        const int64_t length = end - writer.WrittenEnd;
        writer.WrittenEnd = end;
        if (event.Hz == 0) {
            writer.PendingSilence += length;
            continue;
        }
        if (length <= 0) {
            writer.Song.Warnings.push_back({event.Line, event.Column,
                                            "note " + event.Note + " is shorter than half a hundredth of a second, left out",
                                            event.ByteOffset});
            continue;
        }
        FlushSilence(writer);
        int octaves = 0;
        const int hz = FoldIntoToneRange(event.Hz, octaves);
        if (octaves != 0) {
            const int moved = octaves < 0 ? -octaves : octaves;
            writer.Song.Warnings.push_back(
                {event.Line, event.Column,
                 "note " + event.Note + " (" + HzText(event.Hz) + ") is outside 45 to 4050 Hz, moved " +
                     (octaves > 0 ? "up " : "down ") + std::to_string(moved) + (moved == 1 ? " octave" : " octaves") +
                     " to " + std::to_string(hz) + " Hz",
                 event.ByteOffset});
        }
        WriteRepeated(writer, "TONE " + std::to_string(hz) + " ", length, LongestTone);
    }
    FlushSilence(writer);
    return writer.Song;
}
