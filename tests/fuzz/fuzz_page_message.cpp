// libFuzzer entry: build with the "fuzz" preset and run build-fuzz/fuzz_page_message.
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "tests/fuzz/page_message_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fault = ReadAnyPageMessage(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "page message: %s\n", fault.c_str());
        abort();
    }
    return 0;
}
