// Saving from the editor with its messages on row 3: "Saving" before, " saved." after, or in
// colour 12 which file could not be written and why.
#pragma once

#include "text/short_string.h"
#include "editor/song_file.h"

// "Saving", the quoted name and during, then the save of file and its outcome. A failed save of the
// song keeps its text (KeepTextOfFailedSave) and says where.
SaveOutcome SaveWithMessages(const String255& file, const String255& name, std::string_view during,
                             std::string_view saved);
// The message of a save that worked, again: what it kept (a backup) as well.
void ShowSavedAgain(const SaveOutcome& outcome, const String255& name, std::string_view saved);
// Whether the message of the last save names a copy of the old version (a backup): one that the
// program would otherwise leave at once waits for a key, so that it is read.
bool SaveLeftANote();
// Alt-S: the song saved under SongFileName; the editor goes on.
void SaveInEditor();
// After the load, until the next key: what of the file the buffer does not hold, or why it was not
// read (LoadNote), in place of the title. True when there was something to say.
bool ShowLoadNote();
// The title back.
void ClearLoadNote();
