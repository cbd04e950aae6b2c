#include "mld/commands/song_export.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "mld/mld_input.h"
#include "mld/formats/note_lengths.h"
#include "song_format/note_table.h"
#include "mld/output_file.h"
#include "song/song_interpreter.h"
#include "mld/commands/song_render.h"
#include "mld/formats/song_writer.h"

namespace {

// Only the speaker's changes are looked at: no sample is rendered.
constexpr int ObservingRate = 8000;
constexpr double MostCentsUnwarned = 25;

struct Sounded {
    int64_t Start, End;  // microseconds
    int Hz;
    int Line;
};

// The song's lines as the interpreter reads them.
MldResult<std::vector<std::string>> SongLinesOf(const std::string& songPath) {
    MldResult<std::vector<std::string>> lines;
    MldResult<TextFile> song = OpenSongFile(songPath);
    if (lines.Adopt(song)) return lines;
    while (!FileAtEnd(song.Output)) lines.Output.emplace_back(FileReadLine(song.Output).View());
    FileClose(song.Output);
    return lines;
}

// The line of the next TONE line from cursor that sounds hz.
int LineSounding(const std::vector<std::string>& lines, std::size_t& cursor, int hz) {
    for (std::size_t i = cursor; i < lines.size(); ++i) {
        const ToneReading tone = ReadToneLine(String255(lines[i]));
        if (tone.Sounds && tone.Frequency.Value == hz) {
            cursor = i + 1;
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

std::string FirstComment(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        if (IsCommentLine(String255(line))) return line.substr(1);
    return "";
}

}  // namespace

MldResult<Tune> PlayedTune(const std::string& songPath) {
    MldResult<Tune> played;
    MldResult<std::vector<std::string>> lines = SongLinesOf(songPath);
    if (played.Adopt(lines)) return played;
    std::vector<Sounded> notes;
    std::size_t cursor = 0;
    auto observe = [&](const SpeakerChange& change) {
        if (!notes.empty() && notes.back().End < 0) notes.back().End = change.AtMicros;
        if (change.Divisor != 0)
            notes.push_back({change.AtMicros, -1, change.RequestedHz, LineSounding(lines.Output, cursor, change.RequestedHz)});
    };
    MldResult<RenderedSong> rendered = RenderSong(songPath, ObservingRate, {}, observe);
    if (played.Adopt(rendered)) return played;
    Tune& tune = played.Output;
    tune.Name = FirstComment(lines.Output);
    int64_t at = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        Sounded note = notes[i];
        if (note.End < 0) note.End = rendered.Output.PlayedMicros;
        // A note longer than a TONE line holds goes on in the next lines: one note again.
        while (i + 1 < notes.size() && note.End - note.Start == LongestTone * 10000LL &&
               notes[i + 1].Start == note.End && notes[i + 1].Hz == note.Hz && notes[i + 1].End >= 0) {
            note.End = notes[++i].End;
        }
        if (note.Start > at) tune.Events.push_back({0, static_cast<double>(note.Start - at) / 1e4, "", note.Line});
        tune.Events.push_back({static_cast<double>(note.Hz), static_cast<double>(note.End - note.Start) / 1e4, "", note.Line});
        at = note.End;
    }
    if (rendered.Output.PlayedMicros > at) tune.Events.push_back({0, static_cast<double>(rendered.Output.PlayedMicros - at) / 1e4, "", 0});
    if (notes.empty()) played.Fail(songPath + ": the song sounds no note");
    return played;
}

MldResult<std::string> ExportSong(const std::string& songPath, const TuneFormat& format) {
    MldResult<std::string> exported;
    MldResult<Tune> played = PlayedTune(songPath);
    if (exported.Adopt(played)) return exported;
    Tune tune = played.Output;
    bool tableTuning = false;
    std::set<int> warned;
    for (TuneEvent& event : tune.Events) {
        if (event.Hz == 0) continue;
        const int hz = static_cast<int>(event.Hz);
        int key = -1;
        for (std::size_t i = 0; i < NoteTableHz.size() && key < 0; ++i)
            if (NoteTableHz[i] == hz) key = NoteTableFirstKey + static_cast<int>(i);
        if (key >= 0) {
            tableTuning = true;
        } else {
            key = KeyOfHz(event.Hz);
            const double cents = 1200 * std::log2(event.Hz / SemitonesFromA440(key - 69));
            if (std::abs(cents) > MostCentsUnwarned && warned.insert(hz).second) {
                char text[160];
                std::snprintf(text, sizeof text, "%s:%d: warning: %d Hz is %.0f cents %s %s at A4 = 440 Hz, written as %s",
                              songPath.c_str(), event.Line, hz, std::abs(cents), cents > 0 ? "above" : "below",
                              KeyName(key).c_str(), KeyName(key).c_str());
                exported.Warn(text);
            }
        }
        event.Hz = SemitonesFromA440(key - 69);
        event.Note = KeyName(key);
    }
    if (tableTuning)
        exported.Warn(songPath + ": the song is in the program's own tuning (its A is 451 Hz); it is written at "
                                 "A4 = 440 Hz");
    MldResult<std::string> written = format.Write(tune);
    for (std::string& message : written.Messages) message = songPath + ":" + message;
    exported.Adopt(written);
    exported.Output = std::move(written.Output);
    return exported;
}

MldResult<bool> WriteExport(const std::string& outPath, const std::string& bytes, const TuneFormat& format, bool force,
                            const std::string& songPath) {
    // A file this format reads whole is one an export may replace.
    const OwnKindTest ownKind = [&format](std::string_view start, bool whole) {
        if (!whole || !format.Recognises(start)) return false;
        for (const TuneRead& read : format.Read(start, {}))
            if (read.Error) return false;
        return true;
    };
    return WriteOutputFile(outPath, bytes, force, ownKind, songPath);
}
