// A tune as a PLAY string: the tempo, the default length, octaves, articulation and notes.
#pragma once

#include <string>
#include <vector>

#include "mld/mld_result.h"
#include "mld/formats/tune.h"

// The commands in order, each a piece that reads alone ("T120", "L8", "O4", "MN", "C#.", "P4"), one
// after another in Text; each ends where Ends says.
struct PlayCommands {
    std::string Text;
    std::vector<std::size_t> Ends;
};
MldResult<PlayCommands> PlayCommandsOf(const Tune& tune);
// The commands as one line.
MldResult<std::string> WritePlayTune(const Tune& tune);
