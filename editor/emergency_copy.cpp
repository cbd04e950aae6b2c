#include "emergency_copy.h"

#include "editor_buffer.h"
#include "song_file.h"

std::string SaveEmergencyCopy() {
    if (!Editor.UnsavedChanges) return std::string();
    return KeepSongCopy(Editor.SongFileName);
}
