// The editor's key loop: one key code at a time from the key reader, run by the dispatch table,
// until Esc (true: the song is to be saved), Alt-X or Ctrl-Q (false).
#pragma once

bool EditLoop();

void RecentreWindow();
void ShowEditorHelp();
void ToggleInsertMode();
void DeleteCurrentLine();
