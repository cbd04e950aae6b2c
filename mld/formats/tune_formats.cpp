#include "mld/formats/tune_formats.h"

#include "mld/formats/ansi_reader.h"
#include "mld/formats/ansi_writer.h"
#include "mld/formats/midi_reader.h"
#include "mld/formats/midi_writer.h"
#include "mld/formats/play_string_reader.h"
#include "mld/formats/play_string_writer.h"
#include "mld/formats/rtttl_reader.h"
#include "mld/formats/rtttl_writer.h"

namespace {

constexpr TuneFormat Formats[] = {
    {"midi", "standard MIDI files, formats 0 and 1", RecognisesMidi, ReadMidiTunes, WriteMidiTune, true},
    {"ansi", "ANSI music in a screen file or any text (ESC [ M ... SO)", RecognisesAnsi, ReadAnsiTunes,
     WriteAnsiTune, false},
    {"rtttl", "ring-tone text (name:d=4,o=6,b=63:8e6,...)", RecognisesRtttl, ReadRtttlTunes, WriteRtttlTune, false},
    {"play", "PLAY strings (T120 O4 L8 CDE)", RecognisesPlay, ReadPlayTunes, WritePlayTune, false},
};

}  // namespace

std::span<const TuneFormat> TuneFormats() { return Formats; }

const TuneFormat* FindTuneFormat(std::string_view name) {
    for (const TuneFormat& format : Formats)
        if (format.Name == name) return &format;
    return nullptr;
}

const TuneFormat* FindTuneSignature(std::string_view input) {
    for (std::size_t i = 0; i + 1 < std::size(Formats); ++i)
        if (Formats[i].Recognises(input)) return &Formats[i];
    return nullptr;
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
        if (i > 0) names += i + 1 == std::size(Formats) ? lastSeparator : separator;
        names += Formats[i].Name;
    }
    return names;
}
