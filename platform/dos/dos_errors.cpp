#include "platform/dos/dos_errors.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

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

uint8_t DosErrorOf(int hostError) {
    switch (hostError) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    default: return 5;
    }
}

uint8_t DosErrorOfOpen(int hostError, const std::string& hostPath) {
    if (hostError != ENOENT) return DosErrorOf(hostError);
    // A missing file in a missing directory is "path not found", as DOS tells them apart.
    const auto slash = hostPath.rfind('/');
    if (slash == std::string::npos) return 2;
    struct stat parent {};
    const std::string directory = slash == 0 ? "/" : hostPath.substr(0, slash);
    if (stat(directory.c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode)) return 3;
    return 2;
}
