// The "E" service: edit or compose a song.
#pragma once

void EditSong();
