// `mld export`: a song as the interpreter plays it (its notes and silences, comments' pauses
// included) written in a tune format. Frequencies of the program's own note table become that
// table's notes, written at A4 = 440 Hz; any other frequency the nearest equal-tempered note,
// warned when more than 25 cents away.
#pragma once

#include <string>

#include "mld/mld_result.h"
#include "mld/formats/tune.h"
#include "mld/formats/tune_formats.h"

// The song's notes and silences, each with its line, the first comment as the name.
MldResult<Tune> PlayedTune(const std::string& songPath);
// The song in the format, as bytes.
MldResult<std::string> ExportSong(const std::string& songPath, const TuneFormat& format);
// The export as OUT, under the rules of every file mld writes: an existing OUT that the format
// would not read is kept unless force.
MldResult<bool> WriteExport(const std::string& outPath, const std::string& bytes, const TuneFormat& format, bool force,
                            const std::string& songPath);
