// The editor's key loop: one key code at a time from the key reader, run by the dispatch table,
// until Esc (true: the song is to be saved), Alt-X or Ctrl-Q (false).
#pragma once

// From the start: the cursor after line 1, the window on line 1.
bool EditLoop();
// Where the loop was left: the cursor, the window and the typing mode as they were, the screen drawn
// again.
bool ResumeEditLoop();
