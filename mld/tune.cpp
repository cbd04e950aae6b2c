/*
 * Equal temperament: 12 semitones up gives 880 Hz, 12 down 220.
 */
#include "tune.h"

#include <cmath>

double SemitonesFromA440(int semitones) { return 440.0 * std::pow(2.0, semitones / 12.0); }
