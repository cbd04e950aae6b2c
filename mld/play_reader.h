// The music macro language of the PC BASIC PLAY statement: "T120 O4 L8 CDE P4 >C", one string a
// line, bare or as the statement PLAY "...".
#pragma once

#include <string_view>

#include "tune.h"

// Reads one line into tune.Events (the name is the caller's).
bool ReadPlayTune(std::string_view line, int lineNumber, Tune& tune, TuneError& error);
