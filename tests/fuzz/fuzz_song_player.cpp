// libFuzzer entry: build with the "fuzz" preset and run build-fuzz/fuzz_song_player.
#include <stdlib.h>

#include <string>

#include "tests/fuzz/song_player_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string directory = [] {
        char pattern[] = "/tmp/melodium-fuzz-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    PlaySongBytes(data, size, directory);
    return 0;
}
