// The song being edited kept when the program must end at once (the terminal hung up, the process
// was told to end): its unsaved text goes to a new file beside the song.
#pragma once

#include <string>

// When the editor holds changes not yet saved: lines 1 to LineCount written to NAME.SAV beside the
// song, or to the first free of NAME.SV1 to NAME.SV9; neither the song nor any other file is ever
// replaced. The host path of the file written; empty when nothing was written (no unsaved changes,
// the editor not running, no free name, or the write failed). Each call writes a copy of its own.
// Runs on the machine's thread, between two of the program's calls to its host.
std::string SaveEmergencyCopy();
