/*
 * Translates failures between three forms: host errno values, DOS error codes and the short
 * phrases shown to users. Errno values become codes through DosErrorOf, which the open and create
 * variants refine where a missing name means something else; HostErrorOf goes back with some loss.
 * The phrases come from a table keyed by errno, or from the DOS code when no errno exists. Nothing
 * is kept between calls, but wording a refused write can search the disk.
 */
#include "platform/dos/dos_errors.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/dos/directories.h"

namespace {

struct HostErrorWording {
    int HostError;
    std::string_view Words;
};

// A failed create, write or close; any other errno is a "write error". A missing name on a create
// is its directory.
constexpr HostErrorWording WriteFailures[] = {
    {ENOSPC, "disk full"},           {EDQUOT, "disk full"},           {EFBIG, "file too large"},
    {EROFS, "read-only disk"},       {EACCES, "access denied"},       {EPERM, "access denied"},
    {ENOENT, "no such directory"},   {ENOTDIR, "no such directory"},  {EISDIR, "a directory"},
    {ENAMETOOLONG, "name too long"}, {EMFILE, "too many open files"}, {ENFILE, "too many open files"},
    {ENODEV, "drive not ready"},     {EIO, "disk error"},
};

// Searches with every attribute allowed, since a hidden or system file would otherwise be missed.
// A failed search counts as not marked.
bool MarkedReadOnly(std::string_view dosName) {
    SearchRec found;
    return FindFirst(dosName, AnyFileAttributes, found) == 0 && (found.Attr & ReadOnlyAttribute) != 0;
}

}  // namespace

std::string_view DosErrorWords(uint8_t dosError, FileUse use) {
    const bool reading = use == FileUse::Reading;
    switch (dosError) {
    case DosError::FileNotFound: return reading ? "no such file" : "no such directory";
    case DosError::PathNotFound: return "no such directory";
    case DosError::TooManyOpenFiles: return "too many open files";
    default: break;
    }
    // A read is refused for a directory or a device as for a file it may not read.
    if (reading) return "cannot be read (not a readable file)";
    switch (dosError) {
    case DosError::AccessDenied: return "access denied";
    case DosError::InvalidDrive: return "drive not ready";
    default: return "write error";
    }
}

std::string_view WriteFailureWords(int hostError, uint8_t dosError, std::string_view dosName) {
    if (hostError == 0) return DosErrorWords(dosError, FileUse::Creating);
    // Must come before the table, which would word both errnos as "access denied".
    if ((hostError == EACCES || hostError == EPERM) && MarkedReadOnly(dosName)) return "read-only";
    for (const HostErrorWording& failure : WriteFailures)
        if (failure.HostError == hostError) return failure.Words;
    return "write error";
}

// Call only after a failure: 0 also falls to the default and gives AccessDenied.
uint8_t DosErrorOf(int hostError) {
    switch (hostError) {
    case ENOENT: return DosError::FileNotFound;
    case ENOTDIR: return DosError::PathNotFound;
    case EMFILE:
    case ENFILE: return DosError::TooManyOpenFiles;
    default: return DosError::AccessDenied;
    }
}

uint8_t DosErrorOfOpen(int hostError, const std::string& hostPath) {
    if (hostError != ENOENT) return DosErrorOf(hostError);
    // A missing file in a missing directory is "path not found", as DOS tells them apart.
    const auto slash = hostPath.rfind('/');
    if (slash == std::string::npos) return DosError::FileNotFound;
    struct stat parent {};
    // For "/data/SUB/A.TXT" this checks "/data/SUB"; for "/A.TXT" the cut would leave an empty
    // path, so the root is named outright.
    const std::string directory = slash == 0 ? "/" : hostPath.substr(0, slash);
    if (stat(directory.c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode)) return DosError::PathNotFound;
    return DosError::FileNotFound;
}

uint8_t DosErrorOfCreate(int hostError) {
    return hostError == ENOENT ? DosError::PathNotFound : DosErrorOf(hostError);
}

uint8_t DosErrorOfDirectory(int hostError) {
    switch (hostError) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return DosError::PathNotFound;
    default: return DosError::AccessDenied;
    }
}

// Not an exact inverse of DosErrorOf: PathNotFound (3) becomes ENOENT, which DosErrorOf turns into
// FileNotFound (2). Success has no case of its own, so 0 would give EACCES.
int HostErrorOf(uint8_t dosError) {
    switch (dosError) {
    case DosError::FileNotFound:
    case DosError::PathNotFound: return ENOENT;
    case DosError::InvalidDrive: return ENODEV;
    default: return EACCES;
    }
}
