/*
 * Parses a MIDI file's chunks into one voice for each track and channel that has note events, its
 * key changes timed in ticks, along with the tempos and track names. ReadMidiTunes reduces the
 * voices that fit the choice with HighestNotes, keeps the one giving the most notes, and only then
 * turns ticks into hundredths of a second through TempoMap. TempoMap needs the tempos in time
 * order, so ReadFile sorts them once all tracks are read. Faults in the bytes are thrown as
 * ReadFault from any depth and become a failed TuneRead in ReadMidiTunes.
 */
#include "mld/formats/midi_reader.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "song/song_interpreter.h"

namespace {

constexpr int DrumChannel = 10;
constexpr double DefaultMicrosPerQuarter = 500000;

struct ReadFault {
    long Offset;
    std::string Message;
};

// Reads the bytes in order; a read past the end throws the fault of a cut file.
struct Bytes {
    std::string_view Data;
    // At and End count from the start of the whole input, even when the reader covers a single
    // track, so a fault's offset is a place in the file. At must not pass End: Take subtracts them
    // unsigned.
    std::size_t At = 0;
    std::size_t End = 0;
    const char* Inside = "the header";

    bool AtEnd() const { return At >= End; }
    [[noreturn]] void Fail(const std::string& message, std::size_t offset) const {
        throw ReadFault{static_cast<long>(offset), message};
    }
    uint8_t Byte() {
        if (At >= End) Fail(std::string("the file is cut inside ") + Inside, At);
        return static_cast<uint8_t>(Data[At++]);
    }
    uint32_t Number(int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value = value << 8 | Byte();
        return value;
    }
    // A variable-length quantity: at most four bytes of seven bits.
    uint32_t Quantity() {
        const std::size_t start = At;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const uint8_t byte = Byte();
            // The high bit says that another byte follows. 0x83 0x60 gives 3, then 3 * 128 + 96 =
            // 480.
            value = value << 7 | (byte & 0x7F);
            if ((byte & 0x80) == 0) return value;
        }
        Fail("a length or time of more than four bytes", start);
    }
    std::string_view Take(uint32_t length) {
        // Compared with what is left, so that a huge length cannot wrap a sum with At.
        if (length > End - At) Fail(std::string("the file is cut inside ") + Inside, End);
        const std::string_view taken = Data.substr(At, length);
        At += length;
        return taken;
    }
};

struct KeyChange {
    uint64_t Tick;  // wide enough that no sum of times wraps
    int Key;
    bool On;
    long Offset;
};

struct Voice {
    int Track;    // from 1
    int Channel;  // 1 to 16
    std::vector<KeyChange> Changes;
};

struct Tempo {
    uint64_t Tick;
    double MicrosPerQuarter;
};

struct MidiFile {
    int Division = 0;            // ticks a quarter; 0 with SMPTE timing
    double TicksPerSecond = 0;   // SMPTE timing
    int Tracks = 0;
    std::vector<Tempo> Tempos;
    std::map<int, std::string> TrackNames;
    std::vector<Voice> Voices;
};

// The reference holds only until the next call, which may add a voice and move the others.
Voice& VoiceOf(MidiFile& file, int track, int channel) {
    for (Voice& voice : file.Voices)
        if (voice.Track == track && voice.Channel == channel) return voice;
    file.Voices.push_back({track, channel, {}});
    return file.Voices.back();
}

void ReadTrack(Bytes& bytes, int track, MidiFile& file) {
    uint64_t tick = 0;
    uint8_t status = 0;  // the running status
    while (!bytes.AtEnd()) {
        // Times in a track are distances from the event before, so every event's time must be
        // added, even when the event itself is skipped.
        tick += bytes.Quantity();
        const std::size_t eventStart = bytes.At;
        uint8_t first = bytes.Byte();
        if (first == 0xFF) {
            const uint8_t type = bytes.Byte();
            const std::string_view data = bytes.Take(bytes.Quantity());
            // Bytes of the chunk after this event are not read; ReadFile steps over them by the
            // chunk's length.
            if (type == 0x2F) return;  // the end of the track
            if (type == 0x51) {
                if (data.size() != 3)
                    bytes.Fail("a tempo change of " + std::to_string(data.size()) + " bytes", eventStart);
                const uint32_t micros = static_cast<uint8_t>(data[0]) << 16 | static_cast<uint8_t>(data[1]) << 8 |
                                        static_cast<uint8_t>(data[2]);
                if (micros == 0) bytes.Fail("a tempo of zero microseconds a quarter", eventStart);
                file.Tempos.push_back({tick, static_cast<double>(micros)});
            }
            if (type == 0x03 && !file.TrackNames.contains(track)) file.TrackNames[track] = std::string(data);
            // Meta and system exclusive events end the running status: a data byte straight after
            // one is a fault, not a repeat of the last channel event.
            status = 0;
            continue;
        }
        if (first == 0xF0 || first == 0xF7) {
            bytes.Take(bytes.Quantity());
            status = 0;
            continue;
        }
        if (first >= 0xF1) bytes.Fail("status byte " + std::to_string(first) + " has no place in a file", eventStart);
        uint8_t data1 = 0;
        if (first & 0x80) {
            status = first;
            data1 = bytes.Byte();
        } else {
            if (status == 0) bytes.Fail("a data byte without a status before it", eventStart);
            data1 = first;
        }
        const int kind = status >> 4;
        // Program change (0xC) and channel pressure (0xD) carry one data byte, the other channel
        // events two. Events that are not notes are still read in full, to find where the next one
        // begins.
        const bool twoBytes = kind != 0xC && kind != 0xD;
        const uint8_t data2 = twoBytes ? bytes.Byte() : 0;
        // This also keeps keys within 0 to 127, which HighestNotes relies on to index its array.
        if ((data1 | data2) & 0x80) bytes.Fail("a data byte of 128 or more", eventStart);
        // A note-on of velocity 0 is a release, which lets files use running status for both.
        if (kind == 0x8 || kind == 0x9)
            VoiceOf(file, track, (status & 0x0F) + 1)
                .Changes.push_back({tick, data1, kind == 0x9 && data2 > 0, static_cast<long>(eventStart)});
    }
    bytes.Fail("the track ends without its end-of-track event", bytes.At);
}

MidiFile ReadFile(std::string_view input) {
    MidiFile file;
    Bytes bytes{input, 0, input.size()};
    if (bytes.Take(4) != "MThd") bytes.Fail("no MIDI header (\"MThd\")", 0);
    const uint32_t headerLength = bytes.Number(4);
    if (headerLength < 6) bytes.Fail("a header of " + std::to_string(headerLength) + " bytes", 4);
    if (headerLength > input.size() - bytes.At) bytes.Fail("the file is cut inside the header", input.size());
    const std::size_t headerEnd = bytes.At + headerLength;
    const uint32_t format = bytes.Number(2);
    if (format > 1) bytes.Fail("format " + std::to_string(format) + " (only formats 0 and 1 hold one song)", 8);
    const uint32_t tracks = bytes.Number(2);
    const uint32_t division = bytes.Number(2);
    if (division & 0x8000) {
        // The high byte is the negated frame rate in two's complement: 0xE7 is 231, so 25 frames a
        // second, and with 40 ticks a frame that makes 1000 ticks a second. A rate of 29 stands
        // for 29.97.
        const int framesPerSecond = 256 - static_cast<int>(division >> 8);
        const int ticksPerFrame = static_cast<int>(division & 0xFF);
        if (ticksPerFrame == 0 || framesPerSecond <= 0) bytes.Fail("a time division of no ticks", 12);
        file.TicksPerSecond = (framesPerSecond == 29 ? 29.97 : framesPerSecond) * ticksPerFrame;
    } else {
        if (division == 0) bytes.Fail("a time division of no ticks", 12);
        file.Division = static_cast<int>(division);
    }
    // A header may be longer than the six bytes read here; the rest is skipped.
    bytes.At = headerEnd;
    // Only MTrk chunks count towards the header's number, so a file with fewer tracks than it
    // declares runs into the cut-file fault, and what follows the last declared track is not read.
    while (file.Tracks < static_cast<int>(tracks)) {
        bytes.Inside = "a chunk's header";
        const std::size_t chunkStart = bytes.At;
        const std::string_view type = bytes.Take(4);
        const uint32_t length = bytes.Number(4);
        bytes.Inside = "a track";
        if (length > input.size() - bytes.At)
            bytes.Fail("the file is cut: a chunk of " + std::to_string(length) + " bytes, " +
                           std::to_string(input.size() - bytes.At) + " left",
                       chunkStart);
        if (type != "MTrk") {  // chunks of other kinds are skipped, as the format says
            bytes.At += length;
            continue;
        }
        ++file.Tracks;
        // Ends at the chunk's end, so a faulty track cannot read on into the next chunk.
        Bytes track{input, bytes.At, bytes.At + length, "a track"};
        ReadTrack(track, file.Tracks, file);
        bytes.At += length;
    }
    // Tempos were added track by track, so they may be out of order. The sort is stable: of two at
    // one tick the one read later comes last and holds from there.
    std::stable_sort(file.Tempos.begin(), file.Tempos.end(),
                     [](const Tempo& a, const Tempo& b) { return a.Tick < b.Tick; });
    return file;
}

// Ticks to hundredths of a second through the tempo map.
class TempoMap {
public:
    explicit TempoMap(const MidiFile& file) : File(file) {}
    // Adds up the stretches between tempo changes, each at its own tempo. With 480 ticks a quarter
    // and a change from 500000 to 250000 microseconds at tick 960, tick 1440 lies at 1000000 +
    // 250000 microseconds, or 125 hundredths. SMPTE ticks have a fixed length, so tempos do not
    // touch them.
    double Hundredths(uint64_t tick) const {
        if (File.Division == 0) return static_cast<double>(tick) * 100.0 / File.TicksPerSecond;
        double micros = 0, perQuarter = DefaultMicrosPerQuarter;
        uint64_t from = 0;
        for (const Tempo& tempo : File.Tempos) {
            if (tempo.Tick >= tick) break;
            micros += static_cast<double>(tempo.Tick - from) * perQuarter / File.Division;
            from = tempo.Tick;
            perQuarter = tempo.MicrosPerQuarter;
        }
        micros += static_cast<double>(tick - from) * perQuarter / File.Division;
        return micros / 10000.0;
    }

private:
    // Held by reference: the file must outlive the map.
    const MidiFile& File;
};

struct Sounding {
    uint64_t Start, End;
    int Key;
    long Offset;
    bool Resumed;  // held from before, the highest again when the keys above it were released
};

// The highest key held at each moment: a key struck again starts a new note, a lower key still
// held sounds again when the higher one ends.
std::vector<Sounding> HighestNotes(std::vector<KeyChange> changes) {
    // Releases come before strikes at the same tick, so a release can only end a press from an
    // earlier tick.
    std::stable_sort(changes.begin(), changes.end(), [](const KeyChange& a, const KeyChange& b) {
        return a.Tick != b.Tick ? a.Tick < b.Tick : (!a.On && b.On);
    });
    // Presses are counted, not flagged, since joined tracks may hold the same key at once; it
    // sounds until the last of them lets go.
    int held[128] = {};
    std::vector<Sounding> notes;
    std::optional<Sounding> current;
    // Key 60 held from tick 0 to 300 with key 64 from 100 to 200 gives three notes: 60 from 0 to
    // 100, 64 from 100 to 200, and 60 again from 200 to 300, marked Resumed.
    for (std::size_t i = 0; i < changes.size();) {
        const uint64_t tick = changes[i].Tick;
        std::optional<KeyChange> struck;
        // All changes of a tick are applied before the top key is looked for, so a chord gives its
        // highest note alone, whatever order its keys come in.
        for (; i < changes.size() && changes[i].Tick == tick; ++i) {
            const KeyChange& change = changes[i];
            if (change.On) {
                ++held[change.Key];
                if (!struck || change.Key >= struck->Key) struck = change;
            } else if (held[change.Key] > 0) {
                --held[change.Key];
            }
        }
        int top = 127;
        while (top >= 0 && held[top] == 0) --top;
        // Striking a key below the top one leaves the sounding note whole.
        const bool restruck = struck && struck->Key == top;
        if (current && (current->Key != top || restruck)) {
            current->End = tick;
            if (current->End > current->Start) notes.push_back(*current);
            current.reset();
        }
        if (top >= 0 && !current) {
            // A resumed note has no strike of its own at this tick, so it takes the offset of the
            // tick's last change; i already points past it.
            const bool resumed = !struck || struck->Key != top;
            current = Sounding{tick, tick, top, resumed ? changes[i - 1].Offset : struck->Offset, resumed};
        }
    }
    return notes;
}

// A channel chosen alone is that channel of every track as one voice, in the place of the track
// that gives it the most, whose name it takes; the others are left without notes.
void JoinTracksOfChannel(std::vector<Voice>& voices, int channel) {
    // Stays null only when no voice has the channel, and then the second loop skips every voice
    // before using it. Between equals the first voice wins.
    Voice* busiest = nullptr;
    for (Voice& voice : voices)
        if (voice.Channel == channel && (busiest == nullptr || voice.Changes.size() > busiest->Changes.size()))
            busiest = &voice;
    for (Voice& voice : voices) {
        if (voice.Channel != channel || &voice == busiest) continue;
        // In time order once HighestNotes sorts them.
        busiest->Changes.insert(busiest->Changes.end(), voice.Changes.begin(), voice.Changes.end());
        voice.Changes.clear();
    }
}

TuneRead Failed(long offset, std::string message) {
    TuneRead read;
    read.Error = TuneError{0, 0, std::move(message), offset};
    return read;
}

}  // namespace

bool RecognisesMidi(std::string_view input) { return input.starts_with("MThd"); }

std::vector<TuneRead> ReadMidiTunes(std::string_view input, const TuneChoice& choice) {
    MidiFile file;
    try {
        file = ReadFile(input);
    } catch (const ReadFault& fault) {
        return {Failed(fault.Offset, fault.Message)};
    }
    if (choice.Track && *choice.Track > file.Tracks)
        return {Failed(-1, "there is no track " + std::to_string(*choice.Track) + "; the file has " +
                              std::to_string(file.Tracks))};
    // Done before any pointer into Voices is kept and before notes are counted, so the joined
    // voice competes as one.
    if (choice.Channel && !choice.Track) JoinTracksOfChannel(file.Voices, *choice.Channel);
    const Voice* chosen = nullptr;
    std::vector<Sounding> notes;
    bool drumsLeftOut = false;
    for (const Voice& voice : file.Voices) {
        if (choice.Track && voice.Track != *choice.Track) continue;
        if (choice.Channel && voice.Channel != *choice.Channel) continue;
        if (!choice.Channel && voice.Channel == DrumChannel) {
            drumsLeftOut = drumsLeftOut || !voice.Changes.empty();
            continue;
        }
        std::vector<Sounding> highest = HighestNotes(voice.Changes);
        // Strictly more, so the earlier voice wins a tie and a voice without notes is never
        // chosen.
        if (highest.size() > notes.size()) {
            chosen = &voice;
            notes = std::move(highest);
        }
    }
    if (chosen == nullptr) {
        const std::string where = choice.Track && choice.Channel ? "on that track and channel"
                                  : choice.Track                 ? "on that track"
                                  : choice.Channel               ? "on that channel"
                                                                 : "in the file";
        const std::string drums = std::to_string(DrumChannel);
        return {Failed(-1, "no notes to take " + where +
                               (drumsLeftOut ? " but drums: channel " + drums + " is left out unless --channel " + drums +
                                                   " asks for it"
                                             : ""))};
    }
    const TempoMap time(file);
    TuneRead read;
    Tune& tune = read.Found;
    if (file.TrackNames.contains(chosen->Track)) tune.Name = file.TrackNames.at(chosen->Track);
    else if (file.TrackNames.contains(1)) tune.Name = file.TrackNames.at(1);
    // Where the last note stopped, in hundredths. Notes that meet share a tick and so convert to
    // the same value, and no sliver of a rest appears between them.
    double end = 0;
    for (const Sounding& note : notes) {
        const double start = time.Hundredths(note.Start), stop = time.Hundredths(note.End);
        // Longer than the longest WAIT: a time in the file that no tune means, which would fill
        // lines without end.
        if (start - end > LongestWait || stop - start > LongestWait)
            return {Failed(note.Offset, std::string(start - end > LongestWait ? "a rest" : "a note") +
                                            " longer than " + std::to_string(LongestWait / 100) + " s")};
        // A rest has a pitch of 0 and carries the offset of the note after it.
        if (start > end) tune.Events.push_back({0, start - end, "rest", 0, 0, note.Offset});
        // Key 69 is the A of 440 Hz, so middle C, key 60, is passed as -9.
        tune.Events.push_back(
            {SemitonesFromA440(note.Key - 69), stop - start, KeyName(note.Key), 0, 0, note.Offset, {}, note.Resumed});
        end = stop;
    }
    return {read};
}
