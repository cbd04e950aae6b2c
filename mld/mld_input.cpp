#include "mld/mld_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>

#include "platform/dos/dos_errors.h"

namespace {

constexpr std::size_t ChunkBytes = 65536;

std::string TooLarge(const std::string& name, const char* what) {
    return name + ": more than " + std::to_string(LargestInputBytes / (1024 * 1024)) + " MiB, too large for " + what;
}

// Reads chunks from read (bytes read, or -1 with errno) until the end or past the bound.
template <typename Read>
MldResult<std::string> ReadBounded(const std::string& name, Read read) {
    MldResult<std::string> result;
    std::string& content = result.Output;
    char buffer[ChunkBytes];
    while (content.size() <= LargestInputBytes) {
        const long got = read(buffer, std::min(ChunkBytes, LargestInputBytes + 1 - content.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            result.Fail(name + ": " + std::strerror(errno));
            return result;
        }
        if (got == 0) return result;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    content.clear();
    content.shrink_to_fit();
    result.Fail(TooLarge(name, "a tune file"));
    return result;
}

}  // namespace

MldResult<std::string> ReadTuneFile(const std::string& name, std::istream& standardInput) {
    if (name == "-") {
        return ReadBounded(name, [&standardInput](char* buffer, std::size_t size) -> long {
            standardInput.read(buffer, static_cast<std::streamsize>(size));
            return static_cast<long>(standardInput.gcount());
        });
    }
    // A missing or unreadable file is said in the words every mld command uses for a song.
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))) {
        const int error = fd < 0 ? errno : EISDIR;
        if (fd >= 0) close(fd);
        MldResult<std::string> result;
        result.Fail(name + ": " + std::string(DosErrorWords(DosErrorOfOpen(error, name), FileUse::Reading)));
        return result;
    }
    MldResult<std::string> result =
        ReadBounded(name, [fd](char* buffer, std::size_t size) -> long { return read(fd, buffer, size); });
    close(fd);
    return result;
}

MldResult<TextFile> OpenSongFile(const std::string& path) {
    MldResult<TextFile> result;
    TextFile& song = result.Output;
    FileOpenHostRead(song, path);
    if (FileIOResult() != 0) {
        result.Fail(path + ": " + std::string(DosErrorWords(FileIOResult(), FileUse::Reading)));
        return result;
    }
    // Only regular files open, so their size is known: one that is too large is not read at all.
    struct stat info {};
    if (fstat(song.Descriptor, &info) == 0 && static_cast<std::size_t>(info.st_size) > LargestInputBytes) {
        FileClose(song);
        result.Fail(TooLarge(path, "a song"));
    }
    return result;
}
