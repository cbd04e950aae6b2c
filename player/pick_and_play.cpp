#include "pick_and_play.h"

// The picker is not in this build yet; the service comes straight back to the menu.
void PlayPickedSongs() {}
