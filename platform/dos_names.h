// Where a DOS file name lies on the host. Every file operation resolves its names here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ResolvedName {
    std::string HostPath;
    uint8_t Error = 0;  // DOS code: 0, 2 file not found, 3 path not found, 5 access denied
};

void ResetDosNames();  // machine start

// For opening an existing file.
ResolvedName ResolveExistingFile(std::string_view dosName);
// For creating a file: the host path it is to have, found or new.
ResolvedName ResolveNewFile(std::string_view dosName);
