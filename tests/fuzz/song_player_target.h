// Plays any bytes as a song file on the scripted host and checks what a song can never do: sound
// outside 45..4050 Hz, hold a tone longer than 3.2 s, or write outside the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/hardware/console.h"
#include "platform/dos/files.h"
#include "platform/testhost/scripted_host.h"
#include "song/song_interpreter.h"

inline void PlaySongBytes(const uint8_t* data, std::size_t size, const std::string& directory) {
    {
        std::ofstream out(directory + "/SONG.MLD", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ScriptedHost host;
    host.Config.StartDirectory = directory;
    host.Run([] {
        ClearScreen();
        TextFile song;
        FileOpenRead(song, "SONG.MLD");
        if (FileIOResult() != 0) std::abort();
        PlaySongLines(song);
        if (CursorRow() < 1 || CursorRow() > 25 || CursorColumn() < 1 || CursorColumn() > 80) std::abort();
    });
    for (const PlayedTone& tone : host.Tones()) {
        if (tone.Hz < 45 || tone.Hz > 4050) std::abort();
        if (tone.EndMs < tone.StartMs || tone.EndMs - tone.StartMs > 3200) std::abort();
    }
}
