// `mld play --while-exists FILE`: the page rings while FILE exists (a board's semaphore file). Its
// directory is watched with inotify where that sees every change, so the removal wakes mld at
// once; on a network file system (whose other machines inotify cannot see) or without inotify,
// FILE is looked at ten times a second.
#pragma once

#include <cstdint>
#include <string>

// FILE's name exists (a dangling symbolic link too); one that cannot be looked at counts as there.
bool PathExists(const std::string& path);

class PageFile {
public:
    static constexpr int64_t LookIntervalMicros = 100000;

    // watchChanges false: looks only, as where inotify cannot serve.
    explicit PageFile(std::string path, bool watchChanges = true);
    ~PageFile() { Release(); }
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    void Begin(int64_t nowMicros);
    void Release();

    // The inotify descriptor to wait on for POLLIN; -1 while FILE is looked at instead.
    int Descriptor() const { return Notify; }
    // While FILE is looked at: the next look (host clock).
    int64_t NextLook() const { return NextLookAt; }
    // After a wait (revents: the descriptor's): true when FILE is gone.
    bool Gone(short revents, int64_t nowMicros);

private:
    // Takes the events that came; false when the directory's watch ended (it was removed or moved).
    bool TakeEvents();

    std::string Path;
    bool WatchChanges;
    int Notify = -1;
    int64_t NextLookAt = 0;
    bool GoneAtStart = false;
};
