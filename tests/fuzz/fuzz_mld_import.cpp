// libFuzzer entry: build with the "fuzz" preset and run build-fuzz/fuzz_mld_import.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/mld_import_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fault = ImportBytes(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "mld import: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
