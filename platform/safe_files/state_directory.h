// The user's own directory for what the programs keep when nothing can be written beside a song:
// $XDG_STATE_HOME/melodium, else ~/.local/state/melodium, else a directory of the user's in the
// system's temporary directory. It is private to the user (mode 0700).
#pragma once

#include <string>
#include <vector>

// The directory's path, made when missing; empty when none can be had.
std::string StateDirectory();
// The paths it may have, in order of choice, without making any.
std::vector<std::string> StateDirectoryChoices();
// Makes each missing directory of path, the last one private to the user; true when path is then a
// directory of the user's that only the user may enter. Async-signal-safe: path is changed during
// the call and given back as it was.
bool MakeStateDirectory(char* path);
