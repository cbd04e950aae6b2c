#include "song_editor.h"

// The editor is not in this build yet; the service comes straight back to the menu.
void EditSong() {}
