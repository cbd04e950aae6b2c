/*
 * Tells when a path's name has disappeared, through inotify events on its parent directory or,
 * without them, through timed looks. An event only prompts a look: PathExists decides, so the
 * removal of another name in the directory ends nothing. Begin picks the way, and Gone falls back
 * to timed looks once the watch has ended.
 */
#include "mld/commands/page_file.h"

#include <linux/magic.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

namespace {

// File systems whose changes can come from other machines, which inotify does not see.
constexpr long SharedFileSystems[] = {NFS_SUPER_MAGIC,  SMB_SUPER_MAGIC, CIFS_SUPER_MAGIC, SMB2_SUPER_MAGIC,
                                      FUSE_SUPER_MAGIC, V9FS_MAGIC,      CEPH_SUPER_MAGIC, AFS_SUPER_MAGIC,
                                      CODA_SUPER_MAGIC};

std::string DirectoryOf(const std::string& path) {
    const std::string parent = std::filesystem::path(path).parent_path().string();
    // A bare name such as "busy.sem" has an empty parent, which neither statfs nor inotify could
    // open.
    return parent.empty() ? "." : parent;
}

bool ChangesSeenHere(const std::string& directory) {
    struct statfs info {};
    // A directory that cannot be queried counts as shared, which leads to timed looks.
    if (statfs(directory.c_str(), &info) != 0) return false;
    return std::find(std::begin(SharedFileSystems), std::end(SharedFileSystems), static_cast<long>(info.f_type)) ==
           std::end(SharedFileSystems);
}

}  // namespace

bool PathExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

PageFile::PageFile(std::string path, bool watchChanges) : Path(std::move(path)), WatchChanges(watchChanges) {}

void PageFile::Begin(int64_t nowMicros) {
    const std::string directory = DirectoryOf(Path);
    if (WatchChanges && ChangesSeenHere(directory)) {
        Notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        constexpr uint32_t Removals = IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
        // Release sets Notify to -1, and that alone switches Gone and Descriptor to timed looks.
        if (Notify >= 0 && inotify_add_watch(Notify, directory.c_str(), Removals) < 0) Release();
    }
    NextLookAt = nowMicros + LookIntervalMicros;
    // Looked at once the watch is on, so that no removal falls between.
    GoneAtStart = !PathExists(Path);
}

void PageFile::Release() {
    if (Notify >= 0) close(Notify);
    Notify = -1;
}

bool PageFile::Gone(short revents, int64_t nowMicros) {
    if (GoneAtStart) return true;
    if (Notify >= 0) {
        if ((revents & POLLIN) == 0) return false;
        // Events are drained before the look below, so a removal just after it queues a new event
        // and wakes the next wait.
        if (!TakeEvents()) {
            Release();
            NextLookAt = nowMicros + LookIntervalMicros;
        }
        return !PathExists(Path);
    }
    if (nowMicros < NextLookAt) return false;
    // Counted from now, so a late call causes no burst: due at 100000 but asked at 250000, the
    // next look is at 350000.
    NextLookAt = nowMicros + LookIntervalMicros;
    return !PathExists(Path);
}

bool PageFile::TakeEvents() {
    alignas(inotify_event) char buffer[4096];
    bool watched = true;
    for (;;) {
        const ssize_t got = read(Notify, buffer, sizeof buffer);
        // EAGAIN means the queue is empty, the normal way out; an ending seen in an earlier event
        // still makes the result false.
        if (got <= 0) return watched && (got == 0 || errno == EAGAIN || errno == EINTR);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & (IN_IGNORED | IN_MOVE_SELF | IN_DELETE_SELF)) != 0) watched = false;
            // Events vary in length: the 16-byte header is followed by len bytes of padded name,
            // so len 16 steps 32 bytes.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}
