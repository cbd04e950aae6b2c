/*
 * Works in two steps: preparation turns strings into fixed buffers while allocating is still
 * allowed, and the crash step walks the places in order until one yields a named copy. The content
 * goes to a temporary first and gets its final name by a link, so a name never shows a
 * half-written copy. A place that fails at any step gives way to the next.
 */
#include "platform/safe_files/crash_copy.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>

#include "platform/safe_files/file_calls.h"
#include "platform/safe_files/safe_write.h"
#include "platform/safe_files/state_directory.h"

namespace {

bool CopyPath(char* to, const std::string& from) {
    // The terminating null needs room too, so the longest path that fits has PATH_MAX - 1 bytes.
    if (from.size() >= PATH_MAX) return false;
    std::memcpy(to, from.c_str(), from.size() + 1);
    return true;
}

// The copy in its temporary, complete and synced: its descriptor, still open so that its lock
// holds until the copy has its name; -1 when it could not be written.
int WriteTemporary(const char* temporary, const CopyProperties& properties, bool (*write)(int)) {
    // O_EXCL refuses a temporary that already exists, even as a symbolic link. Mode 0600 keeps the
    // copy private until its properties are given.
    const int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    FileCalls.Flock(fd, LOCK_EX | LOCK_NB);
    GiveCopyProperties(properties, fd);
    if (write(fd) && FileCalls.Fsync(fd) == 0) return fd;
    unlink(temporary);
    FileCalls.Close(fd);
    return -1;
}

}  // namespace

void PrepareCrashCopyPlace(CrashCopyPlace& place, const std::string& directory, const std::string& temporary,
                           const std::vector<std::string>& names) {
    place = CrashCopyPlace{};
    bool fits = CopyPath(place.Directory, directory) && CopyPath(place.Temporary, temporary);
    for (std::size_t i = 0; i < names.size() && i < CrashCopyNames; ++i) fits = fits && CopyPath(place.Names[i], names[i]);
    // An empty Temporary is what makes WriteCrashCopy skip the place, so a single path that is too
    // long drops all of it.
    if (!fits) place.Temporary[0] = '\0';
}

const char* WriteCrashCopy(const CrashCopyPlace* places, std::size_t count, const CopyProperties& properties,
                           bool (*write)(int descriptor)) {
    for (std::size_t p = 0; p < count; ++p) {
        const CrashCopyPlace& place = places[p];
        if (place.Temporary[0] == '\0') continue;
        if (place.Directory[0] != '\0') {
            char directory[PATH_MAX];
            std::memcpy(directory, place.Directory, sizeof directory);
            if (!MakeStateDirectory(directory)) continue;
        }
        const int fd = WriteTemporary(place.Temporary, properties, write);
        if (fd < 0) continue;
        const char* named = nullptr;
        for (const char* name : place.Names) {
            if (name[0] == '\0') break;
            // A link never replaces a file that holds the name.
            if (FileCalls.Link(place.Temporary, name) == 0) {
                named = name;
                break;
            }
            // Only a taken name is worth trying the next one for; after another error the place is
            // given up.
            if (errno != EEXIST) break;
        }
        // After a successful link the file has two names and this removes the spare one. Without a
        // link it deletes the copy, and the next place starts over.
        unlink(place.Temporary);
        FileCalls.Close(fd);
        if (named != nullptr) return named;
    }
    return nullptr;
}
