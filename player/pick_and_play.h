// The "P" service: pick songs and play them one after another.
#pragma once

void PlayPickedSongs();
