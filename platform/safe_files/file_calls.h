// The calls to the system on which a file's safety rests, made through one table: a test puts its
// own in an entry to see the calls in order, or to make one fail as a full or failing disk would.
// The table holds plain function pointers, so a crash handler may call through it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

struct FileSystemCalls {
    ssize_t (*Read)(int, void*, std::size_t);
    ssize_t (*Write)(int, const void*, std::size_t);
    int (*Fsync)(int);
    int (*Close)(int);
    int (*Rename)(const char*, const char*);
    int (*Link)(const char*, const char*);
    int (*Flock)(int, int);
};

inline constexpr FileSystemCalls SystemFileCalls{::read, ::write, ::fsync, ::close, ::rename, ::link, ::flock};

// The table in use: the system's own calls unless a test put others in.
extern FileSystemCalls FileCalls;
