/*
 * Writes the events as the notes of one command, in whole milliseconds, where a rest becomes the
 * -D of the note before it or, with no note to take it, of a silent note.
 */
#include "mld/formats/beep_writer.h"

#include <vector>

#include "mld/formats/whole_units.h"

namespace {

constexpr double HundredthsPerMs = 0.1;

}  // namespace

MldResult<std::string> WriteBeepTune(const Tune& tune) {
    MldResult<std::string> written;
    const std::vector<WholeEvent> events = WholeUnits(tune, HundredthsPerMs);
    std::string& line = written.Output;
    line = "beep";
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i > 0) line += " -n";
        // A rest before the first note is a note of no length.
        const bool sounds = events[i].Hz != 0;
        line += sounds ? " -f " + HzNumber(events[i].Hz) + " -l " + std::to_string(events[i].Units) : " -l 0";
        const bool restAfter = sounds && i + 1 < events.size() && events[i + 1].Hz == 0;
        // Steps onto the rest, so that the -D below takes its length and the loop does not write
        // it again: 440 Hz for 200, then a rest of 50, gives -f 440 -l 200 -D 50.
        if (restAfter) ++i;
        if (!sounds || restAfter) line += " -D " + std::to_string(events[i].Units);
    }
    line += "\n";
    return written;
}
