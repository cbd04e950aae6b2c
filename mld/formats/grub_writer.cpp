/*
 * Writes the tune as the loader's setting line, with a tempo chosen to fit the durations the
 * events share, and adds a warning that states how long the tune holds up the boot.
 */
#include "mld/formats/grub_writer.h"

#include <cmath>
#include <cstdio>
#include <numeric>

#include "mld/formats/whole_units.h"

namespace {

// A tempo of 6000 beats a minute is a beat of a hundredth, which measures any song.
constexpr int64_t HundredthsPerMinute = 6000;

}  // namespace

MldResult<std::string> WriteGrubTune(const Tune& tune) {
    MldResult<std::string> written;
    const std::vector<WholeEvent> events = WholeUnits(tune, 1);
    // beat divides 6000, so the tempo is whole. If CommonUnits gives 25, beat is 25 and the tempo
    // 240, and an event of 50 hundredths becomes 2 beats.
    const int64_t beat = std::gcd(HundredthsPerMinute, CommonUnits(events));
    std::string& text = written.Output;
    text = "GRUB_INIT_TUNE=\"" + std::to_string(HundredthsPerMinute / std::max<int64_t>(beat, 1));
    double seconds = 0;
    for (const WholeEvent& event : events) {
        text += " " + std::to_string(std::lround(event.Hz)) + " " + std::to_string(event.Units / beat);
        seconds += static_cast<double>(event.Units) / 100;
    }
    text += "\"\n";
    char warning[160];
    std::snprintf(warning, sizeof warning,
                  " warning: the boot loader plays the tune before its menu, and the machine waits the %.1f s "
                  "it lasts to boot",
                  seconds);
    written.Warn(warning);
    return written;
}
