// The song being edited kept when the program must end at once (the terminal hung up, the process
// was told to end) or crashes: its unsaved text goes to a new file beside the song, or to the
// user's state directory when nothing can be written there.
#pragma once

#include <string>

// When the editor holds changes not yet saved: lines 1 to LineCount written to NAME.SAV beside the
// song, or to the first free of NAME.SV1 to NAME.SV9, else under such a name in the state
// directory; no file is ever replaced. The host path of the file written; empty when nothing was
// written (no unsaved changes, the editor not running, no free name, or the write failed). Each
// call writes a copy of its own. Runs on the machine's thread, between two of the program's calls
// to its host.
std::string SaveEmergencyCopy();

// A save of the song that failed: its text kept, the first time in the editing session as
// KeepSongCopy keeps it, at each later failure over that same copy. madeBySave: the copy that the
// save itself made (of a song not read, or whose directory is gone), as its message names it; it
// becomes the session's copy, or gives way to it. The name a message shows for the copy; empty
// when none could be written.
std::string KeepTextOfFailedSave(const std::string& madeBySave);

// Where a crash would put the copy, worked out now (at each load and save), and the crash
// procedure that writes it (exit.h) set; the procedure writes only when there are unsaved changes.
void PrepareCrashCopy();
// The crash procedure is cleared: the editor is left.
void ForgetCrashCopy();
