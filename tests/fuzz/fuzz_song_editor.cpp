// libFuzzer entry: build with the "fuzz" preset and run build-fuzz/fuzz_song_editor.
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "tests/fuzz/song_editor_target.h"

// Runs each input through EditSongBytes and aborts on a non-empty fault text, so that libFuzzer
// reports the input as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Made once per process and reused: EditSongBytes empties it before writing the next song.
    static const std::filesystem::path directory = [] {
        char pattern[] = "/tmp/melodium-fuzz-XXXXXX";
        return std::filesystem::path(mkdtemp(pattern));
    }();
    const std::string fault = EditSongBytes(data, size, directory);
    if (!fault.empty()) {
        std::fprintf(stderr, "song editor: %s\n", fault.c_str());
        abort();
    }
    return 0;
}
