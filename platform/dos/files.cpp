#include "files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "directories.h"
#include "dos_names.h"
#include "video.h"

namespace {

constexpr uint8_t CtrlZ = 26;

struct FilesState {
    uint8_t LastResult = 0;
};

FilesState Files;

uint8_t DosErrorOf(int error) {
    switch (error) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    default: return 5;
    }
}

// A missing file in a missing directory is "path not found", as DOS tells them apart.
uint8_t MissingFileError(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return 2;
    struct stat parent {};
    const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
    if (stat(directory.c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode)) return 3;
    return 2;
}

bool Fill(TextFile& file) {
    if (file.PhysicalEnd) return false;
    file.BufferStart = 0;
    file.BufferEnd = 0;
    for (;;) {
        const ssize_t got = read(file.Descriptor, file.Buffer.data(), file.Buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // A read error after a good open ends the data, as the end of the file would.
            file.PhysicalEnd = true;
            return false;
        }
        file.BufferEnd = static_cast<int>(got);
        return true;
    }
}

// The next byte without taking it; -1 at the end of the data.
int Peek(TextFile& file) {
    if (file.BufferStart == file.BufferEnd && !Fill(file)) return -1;
    return file.Buffer[file.BufferStart];
}

void Flush(TextFile& file) {
    int done = 0;
    while (done < file.BufferEnd && !file.WriteFailed) {
        const ssize_t wrote = write(file.Descriptor, file.Buffer.data() + done,
                                    static_cast<std::size_t>(file.BufferEnd - done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            file.WriteFailed = true;
            file.HostError = wrote < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<int>(wrote);
    }
    file.BufferEnd = 0;
}

void Put(TextFile& file, std::string_view bytes) {
    for (const char c : bytes) {
        if (file.BufferEnd == static_cast<int>(file.Buffer.size())) Flush(file);
        file.Buffer[file.BufferEnd++] = static_cast<uint8_t>(c);
    }
}

// The file a created name really stands for: through symbolic links, so the link stays a link,
// also when what it points to does not exist yet. A loop of links gives up and replaces the name.
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        char target[PATH_MAX];
        const ssize_t length = readlink(current.c_str(), target, sizeof target - 1);
        if (length <= 0) return current;
        const std::string pointed(target, static_cast<std::size_t>(length));
        const auto slash = current.rfind('/');
        current = pointed.front() == '/' || slash == std::string::npos ? pointed
                                                                        : current.substr(0, slash + 1) + pointed;
    }
    return path;
}

void CreateForWriting(TextFile& file, std::string_view name, bool keepExisting) {
    file = TextFile{};
    const ResolvedName where = ResolveNewFile(name);
    if (where.Error != 0) {
        Files.LastResult = where.Error;
        return;
    }
    // A name kept free is not followed through a link: the link itself is what exists there.
    const std::string target = keepExisting ? where.HostPath : FollowLinks(where.HostPath);
    mode_t permissions = 0666 & ~[] { mode_t m = umask(0); umask(m); return m; }();
    struct stat old {};
    if (keepExisting && lstat(target.c_str(), &old) == 0) {
        Files.LastResult = 5;
        file.HostError = EEXIST;
        return;
    }
    if (stat(target.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode) || HostFileReadOnly(AT_FDCWD, target.c_str(), old)) {
            Files.LastResult = 5;
            file.HostError = S_ISDIR(old.st_mode) ? EISDIR : EACCES;
            return;
        }
        permissions = old.st_mode & 07777;
    }
    // The temporary name is the target's with a suffix, its name part cut so that even a song
    // with the longest name Linux allows gets one.
    constexpr std::string_view TemporarySuffix = ".~XXXXXX";
    const std::size_t nameStart = target.rfind('/') + 1;
    const std::size_t nameRoom = NAME_MAX - TemporarySuffix.size();
    std::string temporary = target.substr(0, nameStart + std::min(target.size() - nameStart, nameRoom));
    temporary += TemporarySuffix;
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        file.HostError = errno;
        Files.LastResult = errno == ENOENT ? 3 : DosErrorOf(errno);
        return;
    }
    fchmod(fd, permissions);
    file.Descriptor = fd;
    file.OpenMode = TextFile::Mode::Writing;
    file.TemporaryPath = temporary;
    file.TargetPath = target;
    file.KeepExisting = keepExisting;
    Files.LastResult = 0;
}

}  // namespace

void ResetFiles() { Files = FilesState{}; }

uint8_t FileIOResult() { return Files.LastResult; }

void FileOpenRead(TextFile& file, std::string_view name) {
    file = TextFile{};
    const ResolvedName where = ResolveExistingFile(name);
    if (where.Error != 0) {
        Files.LastResult = where.Error;
        return;
    }
    FileOpenHostRead(file, where.HostPath);
}

void FileOpenHostRead(TextFile& file, const std::string& hostPath) {
    file = TextFile{};
    const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        Files.LastResult = errno == ENOENT ? MissingFileError(hostPath) : DosErrorOf(errno);
        return;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // Directories and devices are not text files.
        close(fd);
        Files.LastResult = 5;
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.Descriptor = fd;
    file.OpenMode = TextFile::Mode::Reading;
    Files.LastResult = 0;
}

void FileOpenHostText(TextFile& file, std::string_view text) {
    file = TextFile{};
    // A file of the memory's own, so the lines are read exactly as from a file on disk.
    const int fd = memfd_create("text", MFD_CLOEXEC);
    if (fd < 0) {
        Files.LastResult = DosErrorOf(errno);
        return;
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t wrote = write(fd, text.data() + written, text.size() - written);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            Files.LastResult = DosErrorOf(wrote < 0 ? errno : ENOSPC);
            close(fd);
            return;
        }
        written += static_cast<std::size_t>(wrote);
    }
    lseek(fd, 0, SEEK_SET);
    file.Descriptor = fd;
    file.OpenMode = TextFile::Mode::Reading;
    Files.LastResult = 0;
}

void FileCreate(TextFile& file, std::string_view name) { CreateForWriting(file, name, false); }

void FileCreateNew(TextFile& file, std::string_view name) { CreateForWriting(file, name, true); }

String255 FileReadLine(TextFile& file) {
    String255 line;
    if (file.OpenMode != TextFile::Mode::Reading) return line;
    KeepScreenFresh();
    for (;;) {
        const int c = Peek(file);
        if (c < 0 || c == CtrlZ) return line;  // the Ctrl-Z stays: the data ends there
        ++file.BufferStart;
        if (c == '\n') return line;
        if (c == '\r') {
            if (Peek(file) == '\n') ++file.BufferStart;
            return line;
        }
        // Past 255 characters the rest of the line is read through and dropped.
        if (line.Length() < line.MaxLength()) line.Append(static_cast<char>(c));
    }
}

void FileWriteLine(TextFile& file, std::string_view text) {
    if (file.OpenMode != TextFile::Mode::Writing) return;
    Put(file, text);
    Put(file, "\r\n");
}

bool FileAtEnd(TextFile& file) {
    if (file.OpenMode != TextFile::Mode::Reading) return true;
    const int c = Peek(file);
    return c < 0 || c == CtrlZ;
}

bool FileClose(TextFile& file) {
    bool succeeded = true;
    if (file.OpenMode == TextFile::Mode::Writing) {
        Flush(file);
        const auto failed = [&file] {
            if (!file.WriteFailed) file.HostError = errno;
            file.WriteFailed = true;
        };
        if (fsync(file.Descriptor) != 0) failed();
        if (close(file.Descriptor) != 0) failed();
        if (!file.WriteFailed && file.KeepExisting) {
            // A link, unlike a rename, fails when the name has been taken meanwhile.
            if (link(file.TemporaryPath.c_str(), file.TargetPath.c_str()) != 0) failed();
            unlink(file.TemporaryPath.c_str());
        } else {
            if (!file.WriteFailed && rename(file.TemporaryPath.c_str(), file.TargetPath.c_str()) != 0) failed();
            if (file.WriteFailed) unlink(file.TemporaryPath.c_str());
        }
        succeeded = !file.WriteFailed;
    } else if (file.OpenMode == TextFile::Mode::Reading) {
        close(file.Descriptor);
    }
    file.OpenMode = TextFile::Mode::Closed;
    file.Descriptor = -1;
    return succeeded;
}

bool FileCopyNew(std::string_view source, std::string_view copy, int& hostError) {
    hostError = 0;
    const ResolvedName from = ResolveExistingFile(source);
    const ResolvedName to = ResolveNewFile(copy);
    const uint8_t dosError = from.Error != 0 ? from.Error : to.Error;
    if (dosError != 0) {
        hostError = dosError == 2 || dosError == 3 ? ENOENT : dosError == 15 ? ENODEV : EACCES;
        return false;
    }
    const int in = open(from.HostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        hostError = errno;
        return false;
    }
    const int out = open(to.HostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        hostError = errno;
        close(in);
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) hostError = errno;
        if (got <= 0) break;
        for (ssize_t done = 0; done < got && hostError == 0;) {
            const ssize_t wrote = write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) hostError = wrote < 0 ? errno : ENOSPC;
            else done += wrote;
        }
        if (hostError != 0) break;
    }
    if (hostError == 0 && fsync(out) != 0) hostError = errno;
    if (close(out) != 0 && hostError == 0) hostError = errno;
    close(in);
    if (hostError != 0) unlink(to.HostPath.c_str());
    return hostError == 0;
}
