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

// What of a song's text the export needs beside what it plays: the line of each TONE line that
// sounds, and the first comment.
struct SongIndex {
    struct ToneLine {
        int Number;  // from 1
        int Hz;
    };
    std::vector<ToneLine> Tones;
    std::string FirstComment;
    bool Commented = false;
};

// The song's lines as the interpreter reads them.
MldResult<SongIndex> IndexSong(const std::string& songPath) {
    MldResult<SongIndex> index;
    MldResult<TextFile> song = OpenSongFile(songPath);
    if (index.Adopt(song)) return index;
    for (int number = 1; !FileAtEnd(song.Output); ++number) {
        const String255 line = FileReadLine(song.Output);
        if (const ToneReading tone = ReadToneLine(line); tone.Sounds)
            index.Output.Tones.push_back({number, tone.Frequency.Value});
        if (!index.Output.Commented && IsCommentLine(line)) {
            index.Output.FirstComment = line.View().substr(1);
            index.Output.Commented = true;
        }
    }
    FileClose(song.Output);
    return index;
}

// The line of the next TONE line from cursor that sounds hz.
int LineSounding(const SongIndex& index, std::size_t& cursor, int hz) {
    for (std::size_t i = cursor; i < index.Tones.size(); ++i) {
        if (index.Tones[i].Hz == hz) {
            cursor = i + 1;
            return index.Tones[i].Number;
        }
    }
    return 0;
}

// The speaker's changes as the tune's events: each note from the change that starts it to the next
// change, with the silences between, each with the line of the note it comes before.
class PlayedEvents {
public:
    PlayedEvents(const SongIndex& index, Tune& tune) : Index(index), Played(tune) {}

    void Change(const SpeakerChange& change) {
        if (Sounding) End(change.AtMicros);
        if (change.Divisor == 0) return;
        Sounding = true;
        StartMicros = change.AtMicros;
        Hz = change.RequestedHz;
        Line = LineSounding(Index, Cursor, Hz);
    }
    void Finish(int64_t playedMicros) {
        if (Sounding) End(playedMicros);
        if (playedMicros > AtMicros) Add(0, playedMicros - AtMicros, 0);
    }
    bool AnyNote() const { return Notes > 0; }

private:
    void Add(int hz, int64_t micros, int line) {
        Played.Events.push_back({static_cast<double>(hz), static_cast<double>(micros) / 1e4, "", line});
    }
    void End(int64_t endMicros) {
        Sounding = false;
        const int64_t length = endMicros - StartMicros;
        // A note longer than a TONE line holds goes on in the next lines: one note again.
        const bool goesOn = Notes > 0 && StartMicros == AtMicros && Played.Events.back().Hz == Hz &&
                            LastPartMicros == LongestTone * MicrosPerHundredth;
        if (goesOn) {
            Played.Events.back().Hundredths += static_cast<double>(length) / 1e4;
        } else {
            if (StartMicros > AtMicros) Add(0, StartMicros - AtMicros, Line);
            Add(Hz, length, Line);
            ++Notes;
        }
        LastPartMicros = length;
        AtMicros = endMicros;
    }

    const SongIndex& Index;
    Tune& Played;
    std::size_t Cursor = 0;
    bool Sounding = false;
    int64_t StartMicros = 0, AtMicros = 0;
    int64_t LastPartMicros = 0;  // of the last note's last line
    int Hz = 0, Line = 0;
    int Notes = 0;
};

}  // namespace

MldResult<Tune> PlayedTune(const std::string& songPath) {
    MldResult<Tune> played;
    MldResult<SongIndex> index = IndexSong(songPath);
    if (played.Adopt(index)) return played;
    // A note and the silence before it at most for each TONE line, and the silence at the end.
    played.Output.Events.reserve(2 * index.Output.Tones.size() + 1);
    PlayedEvents events(index.Output, played.Output);
    MldResult<RenderedSong> rendered =
        RenderSong(songPath, ObservingRate, {}, [&events](const SpeakerChange& change) { events.Change(change); });
    if (played.Adopt(rendered)) return played;
    events.Finish(rendered.Output.PlayedMicros);
    played.Output.Name = index.Output.FirstComment;
    if (!events.AnyNote()) played.Fail(songPath + ": the song sounds no note");
    return played;
}

MldResult<std::string> ExportSong(const std::string& songPath, const TuneFormat& format) {
    MldResult<std::string> exported;
    MldResult<Tune> played = PlayedTune(songPath);
    if (exported.Adopt(played)) return exported;
    Tune tune = std::move(played.Output);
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
