// The "P" service: pick songs and play them one after another, until the picker is cancelled.
#pragma once

#include <string_view>

constexpr std::string_view ShortBanner = "MELODIUM - Chat file player for VORTEL 2.7b";

void PlayPickedSongs();
// Plays the chosen file under a "Now Playing" line; false, after the "not found" message and its
// pause, when the file cannot be opened.
bool PlayChosenSong(std::string_view name);
