// The user's own directory for what the programs keep when nothing can be written beside a song:
// $XDG_STATE_HOME/melodium, else ~/.local/state/melodium, else a directory of the user's in the
// system's temporary directory. It is private to the user (mode 0700).
#pragma once

#include <string>

// The directory's path, made when missing; empty when none can be had.
std::string StateDirectory();
