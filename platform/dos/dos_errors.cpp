#include "dos_errors.h"

std::string_view DosErrorWords(uint8_t dosError, FileUse use) {
    const bool reading = use == FileUse::Reading;
    switch (dosError) {
    case 2: return reading ? "no such file" : "no such directory";
    case 3: return "no such directory";
    case 4: return "too many open files";
    default: break;
    }
    // A read is refused for a directory or a device as for a file it may not read.
    if (reading) return "cannot be read (not a readable file)";
    switch (dosError) {
    case 5: return "access denied";
    case 15: return "drive not ready";
    default: return "write error";
    }
}
