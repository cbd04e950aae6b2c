// A tune's lengths as whole units of a time grid (the hundredth of a boot-loader tune, the
// millisecond of a speaker command line or a tone file), for the formats that write lengths as
// counts: each boundary rounded to the grid with the error carried, so none drifts by more than
// half a unit, and the longest unit that counts them all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mld/formats/tune.h"

struct WholeEvent {
    double Hz = 0;  // 0 for silence
    int64_t Units = 0;
};

// The tune's events on a grid of unitHundredths, silences in a row joined; an event that rounds
// to nothing is left out.
std::vector<WholeEvent> WholeUnits(const Tune& tune, double unitHundredths);
// The largest count of units that divides every length; 0 when there is none.
int64_t CommonUnits(const std::vector<WholeEvent>& events);
// A frequency with at most two decimals and no trailing zeros: "440", "261.63".
std::string HzNumber(double hz);
