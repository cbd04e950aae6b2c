#include "emergency_copy.h"

#include "editor_buffer.h"
#include "song_file.h"

std::string SaveEmergencyCopy() {
    std::string hostPath;
    if (!Editor.UnsavedChanges) return hostPath;
    SaveSongToFreeName(Editor.SongFileName, ".SAV", ".SV", hostPath);
    return hostPath;
}
