#include "platform/safe_files/safe_write.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view TemporaryMark = ".~";
constexpr std::size_t TemporaryRandom = 6;

int Failed(int& error) {
    if (error == 0) error = errno != 0 ? errno : EIO;
    return error;
}

}  // namespace

// The target's name cut so that even the longest name Linux allows gets a temporary beside it.
std::string TemporaryPrefix(const std::string& target) {
    const std::size_t nameStart = target.rfind('/') + 1;
    const std::size_t room = NAME_MAX - TemporaryMark.size() - TemporaryRandom;
    return target.substr(0, nameStart + std::min(target.size() - nameStart, room)) + std::string(TemporaryMark);
}

int OpenNewFile(const std::string& target, NewFile& file) {
    file = NewFile{};
    std::string temporary = TemporaryPrefix(target) + std::string(TemporaryRandom, 'X');
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    // Held while writing, so that a stale-temporary sweep of another save leaves it alone.
    flock(fd, LOCK_EX | LOCK_NB);
    file.Descriptor = fd;
    file.TemporaryPath = temporary;
    file.TargetPath = target;
    return 0;
}

int FinishNewFile(NewFile& file, bool replace) {
    int error = 0;
    if (fsync(file.Descriptor) != 0) Failed(error);
    if (close(file.Descriptor) != 0) Failed(error);
    file.Descriptor = -1;
    if (error == 0) {
        // A link, unlike a rename, fails when the name has been taken meanwhile.
        const int placed = replace ? rename(file.TemporaryPath.c_str(), file.TargetPath.c_str())
                                   : link(file.TemporaryPath.c_str(), file.TargetPath.c_str());
        if (placed != 0) Failed(error);
    }
    if (error != 0 || !replace) unlink(file.TemporaryPath.c_str());
    return error;
}

void AbandonNewFile(NewFile& file) {
    if (file.Descriptor >= 0) close(file.Descriptor);
    if (!file.TemporaryPath.empty()) unlink(file.TemporaryPath.c_str());
    file = NewFile{};
}

bool CopyFileProperties(const std::string& modelPath, const struct stat& model, int descriptor) {
    bool kept = true;
    if (fchown(descriptor, model.st_uid, model.st_gid) != 0) kept = false;
    // After the owner: a change of owner clears the set-id bits.
    if (fchmod(descriptor, model.st_mode & 07777) != 0) kept = false;
    const ssize_t size = listxattr(modelPath.c_str(), nullptr, 0);
    if (size < 0) return kept && (errno == ENOTSUP || errno == ENODATA);
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = listxattr(modelPath.c_str(), names.data(), names.size());
    if (got < 0) return false;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
        const char* name = names.data() + at;
        at += std::string_view(name).size() + 1;
        const ssize_t length = getxattr(modelPath.c_str(), name, nullptr, 0);
        std::vector<char> value(static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
        if (length < 0 || getxattr(modelPath.c_str(), name, value.data(), value.size()) != length ||
            fsetxattr(descriptor, name, value.data(), value.size(), 0) != 0)
            kept = false;
    }
    return kept;
}

void GiveCopyProperties(const struct stat& model, int descriptor) {
    struct stat own {};
    if (fstat(descriptor, &own) == 0 && own.st_gid != model.st_gid) {
        [[maybe_unused]] const int ignored = fchown(descriptor, static_cast<uid_t>(-1), model.st_gid);
    }
    fchmod(descriptor, model.st_mode & 0777);
}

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
        current = pointed.front() == '/' || slash == std::string::npos ? pointed : current.substr(0, slash + 1) + pointed;
    }
    return path;
}

void RemoveStaleTemporaries(const std::string& target) {
    const std::string prefix = TemporaryPrefix(target);
    const std::size_t nameStart = prefix.rfind('/') + 1;
    const std::string directory = nameStart == 0 ? "." : prefix.substr(0, nameStart);
    const std::string_view namePrefix = std::string_view(prefix).substr(nameStart);
    DIR* listing = opendir(directory.c_str());
    if (!listing) return;
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name.size() != namePrefix.size() + TemporaryRandom || name.substr(0, namePrefix.size()) != namePrefix)
            continue;
        const int fd = openat(dirfd(listing), entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat info {};
        // Only regular files of ours that no live writer holds.
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && info.st_nlink == 1 &&
            flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dirfd(listing), entry->d_name, 0);
        close(fd);
    }
    closedir(listing);
}

int WriteAll(int descriptor, const void* bytes, std::size_t size) {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t wrote = write(descriptor, at, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return errno;
        if (wrote == 0) return ENOSPC;
        at += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return 0;
}

int CopyContents(int from, int to) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        if (const int error = WriteAll(to, buffer, static_cast<std::size_t>(got)); error != 0) return error;
    }
}

int CopyToNewFile(int from, const struct stat& model, const std::string& copy) {
    NewFile file;
    if (const int error = OpenNewFile(copy, file); error != 0) return error;
    GiveCopyProperties(model, file.Descriptor);
    if (const int error = CopyContents(from, file.Descriptor); error != 0) {
        AbandonNewFile(file);
        return error;
    }
    return FinishNewFile(file, false);
}

int RestoreFromBackup(const std::string& backupPath, int descriptor) {
    const int backup = open(backupPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (backup < 0) return errno;
    int error = 0;
    if (ftruncate(descriptor, 0) != 0 || lseek(descriptor, 0, SEEK_SET) != 0) Failed(error);
    if (error == 0) error = CopyContents(backup, descriptor);
    if (error == 0 && fsync(descriptor) != 0) Failed(error);
    close(backup);
    return error;
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool TakesThePlaceOf(const std::string& target, const struct stat& old, int descriptor) {
    return old.st_nlink == 1 && CopyFileProperties(target, old, descriptor);
}
