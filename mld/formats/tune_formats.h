// The tune formats mld knows, as one table: the command line, the recognition of an input, the
// help and the messages all read it. A format is its reader's file and one row here.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mld/mld_result.h"
#include "mld/formats/tune.h"

struct TuneFormat {
    std::string_view Name;         // what --from takes
    std::string_view Description;  // what --help says it is
    // Whether the whole input, as bytes, is in this format.
    bool (*Recognises)(std::string_view input);
    // Every tune of the input, in order, as bytes: a format need not be text.
    std::vector<TuneRead> (*Read)(std::string_view input, const TuneChoice& choice);
    // The tune in this format, as bytes: its events are equal-tempered notes (A4 = 440 Hz) and
    // silences, each with the song line it comes from.
    MldResult<std::string> (*Write)(const Tune& tune);
    bool Binary;  // never written to a terminal
};

// In the order recognition tries them; the last one has no mark of its own.
std::span<const TuneFormat> TuneFormats();
// The format of that name; nullptr when there is none.
const TuneFormat* FindTuneFormat(std::string_view name);
// The first format that recognises the input; nullptr when none does: the input is no tune file
// that mld reads.
const TuneFormat* RecogniseTuneFormat(std::string_view input);
// The format of the input when a format but the last recognises it by a mark of its own: that one,
// or when several of them (the last among them) read it without an error, a format whose reader
// refuses it with their names; nullptr when no mark is found.
const TuneFormat* FindTuneSignature(std::string_view input);
// What is said of an input that no format recognises: "NAME: not KIND mld reads (its formats: ...)".
std::string NotReadByMld(const std::string& inputName, std::string_view kind, const std::string& formatNames);
// The names joined: ("|", "|") gives "rtttl|play", (", ", " or ") gives "rtttl or play".
std::string TuneFormatNames(std::string_view separator, std::string_view lastSeparator);
