#include "editor/buffer_playback.h"

#include "editor/editor_buffer.h"
#include "platform/hardware/keyboard.h"
#include "song/song_interpreter.h"

void PlayBuffer() {
    Editor.EditPlayAborted = false;
    for (int16_t number = 1; number <= MaxSongLines && !Editor.EditPlayAborted; ++number) {
        const SongLine& line = LineAt(number);
        if (line.Empty()) continue;
        // The players' own reading of the line; only the dots and the comments are left out.
        const String255 text(line);
        // The key is only looked at, never taken: the edit loop reads it next as a command.
        if (SoundTone(ReadToneLine(text)) && KeyWaiting()) Editor.EditPlayAborted = true;
        if (KeepWait(ReadWaitLine(text)) && KeyWaiting()) Editor.EditPlayAborted = true;
    }
}
