#include "song_format/song_line_writer.h"

#include <algorithm>
#include <cmath>

#include "song_format/song_format.h"

namespace {

// The whole hundredths from where the lines stand to the exact end, rounded.
int64_t AdvanceTo(SongLineWriter& writer, double exactEnd) {
    const int64_t end = std::llround(exactEnd);
    const int64_t length = end - writer.WrittenEnd;
    writer.WrittenEnd = end;
    return length;
}

void WriteRepeated(SongLineWriter& writer, const std::string& verbAndFields, int64_t length, int64_t longest) {
    while (length > 0) {
        const int64_t part = std::min(length, longest);
        writer.Lines.push_back(verbAndFields + std::to_string(part));
        length -= part;
    }
}

}  // namespace

int64_t WriteTone(SongLineWriter& writer, int hz, double exactEnd) {
    const int64_t length = AdvanceTo(writer, exactEnd);
    if (length <= 0) return 0;
    FinishSongLines(writer);
    WriteRepeated(writer, std::string(ToneVerb) + " " + std::to_string(hz) + " ", length, LongestTone);
    return length;
}

void WritePause(SongLineWriter& writer, double exactEnd) { writer.PendingPause += AdvanceTo(writer, exactEnd); }

void FinishSongLines(SongLineWriter& writer) {
    WriteRepeated(writer, std::string(WaitVerb) + " ", writer.PendingPause, LongestWait);
    writer.PendingPause = 0;
}
