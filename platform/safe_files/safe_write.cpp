/*
 * Writes a file under a locked temporary name and gives it its real name only once its content is
 * synced. A writer goes from OpenNewFile through writes to the descriptor to either FinishNewFile
 * or AbandonNewFile. The flock taken at the start tells the two sweeps, RemoveStaleTemporaries and
 * AbandonedTemporaries, whether a writer still lives: they act on a temporary only when they can
 * take its lock. CopyFileProperties settles whether a new file can stand in for the old one, and
 * RestoreFromBackup puts old content back into a file rewritten in place.
 */
#include "platform/safe_files/safe_write.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/safe_files/file_calls.h"

namespace {

constexpr std::size_t TemporaryRandom = 6;
// A temporary that a sweep took between its creation and its lock is let go for another.
constexpr int TemporaryTries = 16;

// Keeps the first error, since later steps may fail for reasons of their own. A zero errno becomes
// EIO, so a failure is never returned as 0.
int Failed(int& error) {
    if (error == 0) error = errno != 0 ? errno : EIO;
    return error;
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t nameStart = path.rfind('/') + 1;
    return nameStart == 0 ? "." : path.substr(0, nameStart);
}

// Calls found(directory, name) for each regular file of ours in directory whose name matches and
// that no writer holds, while holding its lock.
template <typename Matches, typename Found>
void ForEachUnheldFile(const std::string& directory, Matches matches, Found found) {
    DIR* listing = opendir(directory.c_str());
    if (!listing) return;
    while (const dirent* entry = readdir(listing)) {
        if (!matches(std::string_view(entry->d_name))) continue;
        // O_NONBLOCK keeps a FIFO of a matching name from holding up the open, and O_NOFOLLOW
        // refuses a symbolic link.
        const int fd = openat(dirfd(listing), entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat info {};
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && info.st_nlink == 1 &&
            FileCalls.Flock(fd, LOCK_EX | LOCK_NB) == 0)
            found(dirfd(listing), entry->d_name);
        close(fd);
    }
    closedir(listing);
}

}  // namespace

// The target's name cut so that even the longest name Linux allows gets a temporary beside it.
std::string TemporaryPrefix(const std::string& target, std::string_view mark) {
    const std::size_t nameStart = target.rfind('/') + 1;
    // With NAME_MAX at 255 and a mark of two bytes this leaves 247: a name of 250 bytes is cut to
    // 247, and the mark and random part bring it to 255.
    const std::size_t room = NAME_MAX - mark.size() - TemporaryRandom;
    return target.substr(0, nameStart + std::min(target.size() - nameStart, room)) + std::string(mark);
}

int OpenNewFile(const std::string& target, NewFile& file, std::string_view mark) {
    file = NewFile{};
    for (int tries = 0; tries < TemporaryTries; ++tries) {
        // mkostemp overwrites the six X's in place, so each try starts from a fresh template.
        std::string temporary = TemporaryPrefix(target, mark) + std::string(TemporaryRandom, 'X');
        const int fd = mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) return errno;
        // Held until the file has its name, so that the sweep of another writer leaves it alone. A
        // sweep holds it only to remove it: a lock refused, or a file without a name, was swept.
        const bool swept = FileCalls.Flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        struct stat info {};
        // Only a lock held elsewhere counts as swept; where flock fails otherwise, the file is
        // used unlocked. The link count catches a sweep that came and went before the lock.
        if (swept || fstat(fd, &info) != 0 || info.st_nlink == 0) {
            FileCalls.Close(fd);
            continue;
        }
        file.Descriptor = fd;
        file.TemporaryPath = temporary;
        file.TargetPath = target;
        return 0;
    }
    return EAGAIN;
}

int FinishNewFile(NewFile& file, bool replace) {
    int error = 0;
    if (FileCalls.Fsync(file.Descriptor) != 0) Failed(error);
    // A second descriptor keeps the lock while the first is closed (a close may report a failed
    // write), until the file has its name.
    const int held = fcntl(file.Descriptor, F_DUPFD_CLOEXEC, 0);
    if (FileCalls.Close(file.Descriptor) != 0) Failed(error);
    file.Descriptor = -1;
    // After a failed sync or close the target is left untouched.
    if (error == 0) {
        // A link, unlike a rename, fails when the name has been taken meanwhile.
        const int placed = replace ? FileCalls.Rename(file.TemporaryPath.c_str(), file.TargetPath.c_str())
                                   : FileCalls.Link(file.TemporaryPath.c_str(), file.TargetPath.c_str());
        if (placed != 0) Failed(error);
    }
    // A link leaves the temporary as a second name, which goes here; a successful rename has
    // already used it up.
    if (error != 0 || !replace) unlink(file.TemporaryPath.c_str());
    if (held >= 0) FileCalls.Close(held);
    return error;
}

// Unlinks before closing, so the lock covers the name until it is gone. The reset makes a second
// call do nothing.
void AbandonNewFile(NewFile& file) {
    if (!file.TemporaryPath.empty()) unlink(file.TemporaryPath.c_str());
    if (file.Descriptor >= 0) FileCalls.Close(file.Descriptor);
    file = NewFile{};
}

bool CopyFileProperties(const std::string& modelPath, const struct stat& model, int descriptor) {
    bool kept = true;
    if (fchown(descriptor, model.st_uid, model.st_gid) != 0) kept = false;
    // After the owner: a change of owner clears the set-id bits.
    if (fchmod(descriptor, model.st_mode & 07777) != 0) kept = false;
    const ssize_t size = listxattr(modelPath.c_str(), nullptr, 0);
    // A file system without extended attributes has none to lose, so the result rests on owner and
    // mode alone.
    if (size < 0) return kept && (errno == ENOTSUP || errno == ENODATA);
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = listxattr(modelPath.c_str(), names.data(), names.size());
    if (got < 0) return false;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
        const char* name = names.data() + at;
        // Names lie end to end, each closed by a zero byte: after user.a the next starts 7 bytes
        // on.
        at += std::string_view(name).size() + 1;
        const ssize_t length = getxattr(modelPath.c_str(), name, nullptr, 0);
        std::vector<char> value(static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
        if (length < 0 || getxattr(modelPath.c_str(), name, value.data(), value.size()) != length ||
            fsetxattr(descriptor, name, value.data(), value.size(), 0) != 0)
            kept = false;
    }
    return kept;
}

std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        // A missing file ends the walk as well, so a dangling link yields the path it points to.
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        char target[PATH_MAX];
        const ssize_t length = readlink(current.c_str(), target, sizeof target - 1);
        if (length <= 0) return current;
        const std::string pointed(target, static_cast<std::size_t>(length));
        const auto slash = current.rfind('/');
        // A relative link counts from its own directory: /a/b pointing to c/d gives /a/c/d.
        current = pointed.front() == '/' || slash == std::string::npos ? pointed : current.substr(0, slash + 1) + pointed;
    }
    return path;
}

void RemoveStaleTemporaries(const std::string& target) {
    const std::string prefix = TemporaryPrefix(target);
    const std::string name = prefix.substr(prefix.rfind('/') + 1);
    // The exact length spares longer names: for song, song.~ and six characters match, 12 bytes in
    // all.
    const auto matches = [&name](std::string_view entry) {
        return entry.size() == name.size() + TemporaryRandom && entry.substr(0, name.size()) == name;
    };
    ForEachUnheldFile(DirectoryOf(prefix), matches, [](int directory, const char* entry) { unlinkat(directory, entry, 0); });
}

std::vector<std::string> AbandonedTemporaries(const std::string& directory, std::string_view mark) {
    const auto matches = [mark](std::string_view entry) {
        return entry.size() > mark.size() + TemporaryRandom &&
               entry.substr(entry.size() - TemporaryRandom - mark.size(), mark.size()) == mark;
    };
    std::vector<std::string> found;
    const std::string base = directory.empty() || directory.back() == '/' ? directory : directory + "/";
    ForEachUnheldFile(base.empty() ? "." : base, matches,
                      [&](int, const char* entry) { found.push_back(base + entry); });
    std::sort(found.begin(), found.end());
    return found;
}

int WriteAll(int descriptor, const void* bytes, std::size_t size) {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t wrote = FileCalls.Write(descriptor, at, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return errno;
        // A write that takes nothing would repeat forever, so it counts as a full disk.
        if (wrote == 0) return ENOSPC;
        at += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return 0;
}

int CopyContents(int from, int to, BetweenParts between) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = FileCalls.Read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        if (const int error = WriteAll(to, buffer, static_cast<std::size_t>(got)); error != 0) return error;
        if (between) between();
    }
}

int CopyToNewFile(int from, const struct stat& model, const std::string& copy, BetweenParts between) {
    NewFile file;
    if (const int error = OpenNewFile(copy, file); error != 0) return error;
    CopyProperties properties;
    ReadCopyProperties(from, properties);
    // Set-id and sticky bits are dropped: 04755 becomes 0755.
    properties.Mode = model.st_mode & 0777;
    properties.Group = model.st_gid;
    GiveCopyProperties(properties, file.Descriptor);
    if (const int error = CopyContents(from, file.Descriptor, between); error != 0) {
        AbandonNewFile(file);
        return error;
    }
    return FinishNewFile(file, false);
}

int RestoreFromBackup(const std::string& backupPath, int descriptor) {
    // Opened before the truncation, so a missing backup leaves the descriptor's file as it is.
    const int backup = open(backupPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (backup < 0) return errno;
    int error = 0;
    if (ftruncate(descriptor, 0) != 0 || lseek(descriptor, 0, SEEK_SET) != 0) Failed(error);
    if (error == 0) error = CopyContents(backup, descriptor);
    if (error == 0 && FileCalls.Fsync(descriptor) != 0) Failed(error);
    close(backup);
    return error;
}

mode_t NewFileMode() {
    // umask gives the old mask only while setting a new one, hence the second call; a mask of 022
    // gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// With other hard links a rename would part this name from them, so the link count is tested first
// and nothing is copied then.
bool TakesThePlaceOf(const std::string& target, const struct stat& old, int descriptor) {
    return old.st_nlink == 1 && CopyFileProperties(target, old, descriptor);
}
