#include "mld/formats/song_writer.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "song/song_interpreter.h"
#include "platform/host/host.h"
#include "song_format/song_format.h"
#include "song_format/song_line_writer.h"
#include "text/cp437_glyphs.h"
#include "text/string_helpers.h"

namespace {

std::string HzText(double hz) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f Hz", hz);
    return text;
}

std::string OutsideToneRange(const TuneEvent& event, int octaves, int hz) {
    const int moved = octaves < 0 ? -octaves : octaves;
    return "note " + event.Note + " (" + HzText(event.Hz) + ") is outside " + std::to_string(LowestToneHz) + " to " +
           std::to_string(HighestToneHz) + " Hz, moved " + (octaves > 0 ? "up " : "down ") + std::to_string(moved) +
           (moved == 1 ? " octave" : " octaves") + " to " + std::to_string(hz) + " Hz";
}

TuneError LeftOutAsTooShort(const TuneEvent& event) {
    constexpr std::string_view Short = "shorter than half a hundredth of a second";
    if (event.Resumed)
        return {event.Line, event.Column,
                "held note " + event.Note + ", heard again as higher notes ended, is " + std::string(Short) +
                    ", left out",
                event.ByteOffset, "remnants of held notes " + std::string(Short) + " left out"};
    return {event.Line, event.Column, "note " + event.Note + " is " + std::string(Short) + ", left out",
            event.ByteOffset, "notes " + std::string(Short) + " left out"};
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
    std::string comment(1, CommentMark);
    for (const char c : Cp437FromUtf8OrLatin1(name)) {
        const auto byte = static_cast<unsigned char>(c);
        comment += byte < 32 || byte == 127 ? ' ' : c;
    }
    // Within what the editor keeps of a line, so that loading the song cuts nothing.
    if (comment.size() > EditableLineLength) comment.resize(EditableLineLength);
    // A comment that holds a verb with a number in the right place would sound or wait; a blank
    // inside the verb keeps the name readable and the comment silent.
    for (;;) {
        const String255 line(comment);
        if (!ReadToneLine(line).Sounds && !ReadWaitLine(line).Waits) return comment;
        const String255 upper = UpperText(comment);
        auto at = std::string_view(upper.View()).find(ReadToneLine(line).Sounds ? ToneVerb : WaitVerb);
        comment.insert(at + 2, " ");
        if (comment.size() > EditableLineLength) comment.resize(EditableLineLength);
    }
}

SongLines TuneToSongLines(const Tune& tune) {
    SongLineWriter writer;
    writer.StrikeRepeatsAgain = true;
    SongLines song;
    writer.Lines.push_back(NameComment(tune.Name));
    double exactEnd = 0;  // hundredths, as the tune has them
    for (const TuneEvent& event : tune.Events) {
        if (!event.Comment.empty()) {
            FinishSongLines(writer);  // the comment comes after the pause before it
            writer.Lines.push_back(NameComment(event.Comment));
            continue;
        }
        exactEnd += event.Hundredths;
        if (event.Hz == 0) {
            WritePause(writer, exactEnd);
            continue;
        }
        int octaves = 0;
        const int hz = FoldIntoToneRange(event.Hz, octaves);
        if (WriteTone(writer, hz, exactEnd) == 0) {
            song.Warnings.push_back(LeftOutAsTooShort(event));
        } else if (octaves != 0) {
            song.Warnings.push_back({event.Line, event.Column, OutsideToneRange(event, octaves, hz), event.ByteOffset,
                                     "notes outside " + std::to_string(LowestToneHz) + " to " +
                                         std::to_string(HighestToneHz) + " Hz moved into it by whole octaves"});
        }
    }
    FinishSongLines(writer);
    song.Lines = std::move(writer.Lines);
    return song;
}
