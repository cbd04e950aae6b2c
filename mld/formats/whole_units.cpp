/*
 * Lengths come from rounding each event's end on a running clock, so rounding errors do not add
 * up.
 */
#include "mld/formats/whole_units.h"

#include <cmath>
#include <cstdio>
#include <numeric>

std::vector<WholeEvent> WholeUnits(const Tune& tune, double unitHundredths) {
    std::vector<WholeEvent> events;
    double exactEnd = 0;
    int64_t written = 0;
    for (const TuneEvent& event : tune.Events) {
        exactEnd += event.Hundredths;
        // Three events of 0.6 units end at 0.6, 1.2 and 1.8, rounded to 1, 1 and 2: they get 1, 0
        // and 1 units, and the second is left out.
        const int64_t end = std::llround(exactEnd / unitHundredths);
        const int64_t units = end - written;
        if (units <= 0) continue;
        written = end;
        if (event.Hz == 0 && !events.empty() && events.back().Hz == 0)
            events.back().Units += units;
        else
            events.push_back({event.Hz, units});
    }
    return events;
}

// Starting from 0 works because gcd(0, n) is n.
int64_t CommonUnits(const std::vector<WholeEvent>& events) {
    int64_t common = 0;
    for (const WholeEvent& event : events) common = std::gcd(common, event.Units);
    return common;
}

std::string HzNumber(double hz) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", hz);
    std::string number = text;
    while (number.back() == '0') number.pop_back();
    // "440.00" loses its zeros, then the point, which kept the loop from eating the zero of 440.
    if (number.back() == '.') number.pop_back();
    return number;
}
