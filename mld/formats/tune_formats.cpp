/*
 * Finds which row of one ordered table an input belongs to. FormatsReading asks every recogniser
 * and runs readers only to settle between several takers; FindTuneSignature turns its list into
 * one row, nullptr or SeveralFormats, and RecogniseTuneFormat falls back on the last row when that
 * gives nothing. The reader of SeveralFormats runs FormatsReading again to list the names, so it
 * must get the same input as the recognition did. The rows are constants, so the pointers handed
 * out stay valid.
 */
#include "mld/formats/tune_formats.h"

#include "mld/formats/ansi_reader.h"
#include "mld/formats/ansi_writer.h"
#include "mld/formats/beep_reader.h"
#include "mld/formats/beep_writer.h"
#include "mld/formats/grub_reader.h"
#include "mld/formats/grub_writer.h"
#include "mld/formats/midi_reader.h"
#include "mld/formats/midi_writer.h"
#include "mld/formats/play_string_reader.h"
#include "mld/formats/play_string_writer.h"
#include "mld/formats/rtttl_reader.h"
#include "mld/formats/rtttl_writer.h"
#include "mld/formats/ton_reader.h"
#include "mld/formats/ton_writer.h"

namespace {

// The last row is found by its position, not its name: FormatsReading and RecogniseTuneFormat
// treat it as the format without a mark. A new row goes above it.
constexpr TuneFormat Formats[] = {
    {"midi", "standard MIDI files, formats 0 and 1", RecognisesMidi, ReadMidiTunes, WriteMidiTune, true},
    {"ansi", "ANSI music in a screen file or any text (ESC [ | ... SO)", RecognisesAnsi, ReadAnsiTunes,
     WriteAnsiTune, false},
    {"rtttl", "ring-tone text (name:d=4,o=6,b=63:8e6,...)", RecognisesRtttl, ReadRtttlTunes, WriteRtttlTune, false},
    {"grub", "boot-loader tunes (GRUB_INIT_TUNE=\"480 440 1\")", RecognisesGrub, ReadGrubTunes,
     WriteGrubTune, false},
    {"beep", "speaker command lines (beep -f 440 -l 200 -n -f 880)", RecognisesBeep, ReadBeepTunes, WriteBeepTune,
     false},
    {"ton", "board tone files (Time 200, a 5, Rest 2, ...)", RecognisesTon, ReadTonTunes, WriteTonTune, false},
    {"play", "PLAY strings (T120 O4 L8 CDE)", RecognisesPlay, ReadPlayTunes, WritePlayTune, false},
};

// One tune with an error is enough to say no, and so is an input that gives no tunes at all.
bool ReadsWhole(const TuneFormat& format, std::string_view input) {
    const std::vector<TuneRead> tunes = format.Read(input, {});
    for (const TuneRead& tune : tunes)
        if (tune.Error) return false;
    return !tunes.empty();
}

// The formats that could read the input when a signature is found: those whose recogniser takes
// it (the last row too, which takes what its reader reads); when there are several, those that
// read it without an error, or else the first (whose errors then say what is wrong).
std::vector<const TuneFormat*> FormatsReading(std::string_view input) {
    std::vector<const TuneFormat*> taking;
    for (const TuneFormat& format : Formats)
        if (format.Recognises(input)) taking.push_back(&format);
    // The takers stand in table order, so the last row is in front only when it is the sole one;
    // that counts as no signature.
    if (taking.empty() || taking.front() == &Formats[std::size(Formats) - 1]) return {};
    // A single taker is returned without a trial read, so a damaged input still reaches its reader
    // and gets that reader's own error.
    if (taking.size() == 1) return taking;
    std::vector<const TuneFormat*> reading;
    for (const TuneFormat* format : taking)
        if (ReadsWhole(*format, input)) reading.push_back(format);
    // If rtttl and play take an input and only play reads it, the list is play alone: the last row
    // can win here, though never unopposed. If neither reads it, rtttl is kept for its errors.
    return reading.empty() ? std::vector<const TuneFormat*>{taking.front()} : reading;
}

std::vector<TuneRead> RefuseSeveralFormats(std::string_view input, const TuneChoice&) {
    std::string names;
    const std::vector<const TuneFormat*> reading = FormatsReading(input);
    // Three names join as "ansi, as rtttl and as play", two as "rtttl and as play"; the message
    // supplies the first "as".
    for (std::size_t i = 0; i < reading.size(); ++i)
        names += std::string(i == 0 ? "" : i + 1 == reading.size() ? " and as " : ", as ") + std::string(reading[i]->Name);
    TuneRead refused;
    // Line and column stay 0 because the refusal concerns the whole input and lines count from 1.
    refused.Error = TuneError{0, 0, "this reads as " + names + ": --from names the format it is in"};
    return {refused};
}

// SeveralFormats is not in Formats, so the loops over the table never ask this; it keeps the row's
// pointer callable.
bool RecognisesNothing(std::string_view) { return false; }

MldResult<std::string> WritesNothing(const Tune&) {
    MldResult<std::string> refused;
    refused.Fail("no format chosen");
    return refused;
}

// What the recognition gives for an input that several formats read: a reader that refuses it.
constexpr TuneFormat SeveralFormats = {"several formats", "", RecognisesNothing, RefuseSeveralFormats, WritesNothing,
                                       false};

}  // namespace

std::span<const TuneFormat> TuneFormats() { return Formats; }

// The match is exact, case included. "several formats" is not found, as its row is outside the
// table.
const TuneFormat* FindTuneFormat(std::string_view name) {
    for (const TuneFormat& format : Formats)
        if (format.Name == name) return &format;
    return nullptr;
}

const TuneFormat* FindTuneSignature(std::string_view input) {
    const std::vector<const TuneFormat*> reading = FormatsReading(input);
    if (reading.empty()) return nullptr;
    return reading.size() == 1 ? reading.front() : &SeveralFormats;
}

const TuneFormat* RecogniseTuneFormat(std::string_view input) {
    const TuneFormat* signature = FindTuneSignature(input);
    if (signature != nullptr) return signature;
    const TuneFormat& last = Formats[std::size(Formats) - 1];
    return last.Recognises(input) ? &last : nullptr;
}

std::string NotReadByMld(const std::string& inputName, std::string_view kind, const std::string& formatNames) {
    return inputName + ": not " + std::string(kind) + " mld reads (its formats: " + formatNames + ")";
}

std::string TuneFormatNames(std::string_view separator, std::string_view lastSeparator) {
    std::string names;
    for (std::size_t i = 0; i < std::size(Formats); ++i) {
        // The last separator stands only before the final name: ", " and " or " give "midi, ansi,
        // rtttl, grub, beep, ton or play".
        if (i > 0) names += i + 1 == std::size(Formats) ? lastSeparator : separator;
        names += Formats[i].Name;
    }
    return names;
}
