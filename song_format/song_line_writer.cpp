#include "song_format/song_line_writer.h"

#include <algorithm>
#include <cmath>

#include "song_format/song_format.h"

namespace {

std::string ToneLine(int hz, int64_t length) {
    return std::string(ToneVerb) + " " + std::to_string(hz) + " " + std::to_string(length);
}

std::string WaitLine(int64_t length) { return std::string(WaitVerb) + " " + std::to_string(length); }

// The whole hundredths from where the lines stand to the exact end, rounded; 0 or less when the end
// rounds to where they stand.
int64_t AdvanceTo(SongLineWriter& writer, double exactEnd) {
    const int64_t end = std::llround(exactEnd);
    const int64_t length = end - writer.WrittenEnd;
    if (length > 0) writer.WrittenEnd = end;
    return length;
}

// The part of length left once the lines take back the hundredths they run late, at least least.
int64_t TakeBackLateness(SongLineWriter& writer, int64_t length, int64_t least) {
    const int64_t kept = std::max(least, length - writer.Late);
    writer.Late -= length - kept;
    return kept;
}

// The tone the lines end with, when it has the same frequency, gives up its last hundredth to a
// WAIT 1; one of a single hundredth keeps it, and the lines run a hundredth late.
void SeparateFromTheToneBefore(SongLineWriter& writer, int hz) {
    if (!writer.StrikeRepeatsAgain || writer.PendingPause > 0 || writer.LastToneHz != hz ||
        writer.LastToneLine + 1 != writer.Lines.size())
        return;
    if (writer.LastToneLength > 1) {
        const int64_t lastLine = (writer.LastToneLength - 1) % LongestTone + 1;
        if (lastLine > 1) writer.Lines.back() = ToneLine(hz, lastLine - 1);
        else writer.Lines.pop_back();  // the second line of a tone of 321 hundredths, say
    } else {
        ++writer.Late;
    }
    writer.Lines.push_back(WaitLine(1));
}

void WriteRepeated(SongLineWriter& writer, int64_t length, int64_t longest, auto lineOf) {
    while (length > 0) {
        const int64_t part = std::min(length, longest);
        writer.Lines.push_back(lineOf(part));
        length -= part;
    }
}

}  // namespace

int64_t WriteTone(SongLineWriter& writer, int hz, double exactEnd) {
    int64_t length = AdvanceTo(writer, exactEnd);
    if (length <= 0) return 0;
    FinishSongLines(writer);
    SeparateFromTheToneBefore(writer, hz);
    length = TakeBackLateness(writer, length, 1);
    WriteRepeated(writer, length, LongestTone, [hz](int64_t part) { return ToneLine(hz, part); });
    writer.LastToneHz = hz;
    writer.LastToneLength = length;
    writer.LastToneLine = writer.Lines.size() - 1;
    return length;
}

void WritePause(SongLineWriter& writer, double exactEnd) {
    const int64_t length = AdvanceTo(writer, exactEnd);
    if (length > 0) writer.PendingPause += TakeBackLateness(writer, length, 0);
}

void FinishSongLines(SongLineWriter& writer) {
    WriteRepeated(writer, writer.PendingPause, LongestWait, WaitLine);
    writer.PendingPause = 0;
}
