// libFuzzer entry: build with the "fuzz" preset and run build-fuzz/fuzz_picker_mask.
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/fuzz/picker_mask_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A few songs, a subdirectory and a file without extension to be listed.
    static const std::filesystem::path directory = [] {
        char pattern[] = "/tmp/melodium-fuzz-XXXXXX";
        const std::filesystem::path made(mkdtemp(pattern));
        std::filesystem::create_directory(made / "SUB");
        for (const char* name : {"SONG.MLD", "tune.mld", "README", "SUB/INNER.MLD"}) std::ofstream(made / name) << "x";
        return made;
    }();
    const std::string fault = PickWithSpec(data, size, directory);
    if (!fault.empty()) {
        std::fprintf(stderr, "picker: %s\n", fault.c_str());
        abort();
    }
    return 0;
}
