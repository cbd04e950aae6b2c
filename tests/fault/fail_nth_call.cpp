// Preloaded into a program (LD_PRELOAD), fails the n-th call of one system call, as a full or
// failing disk would, and passes every other call on:
//   FAIL_CALL   write, pwrite, fsync, fdatasync, rename, renameat, link, linkat, fchown, fchmod,
//               ftruncate or close
//   FAIL_AT     n, counted from 1 over the whole process (every thread)
//   FAIL_ERROR  EIO, ENOSPC, EDQUOT or EFBIG; or "short": a write or pwrite of more than one byte
//               writes half of it and says so (any other call then fails with EIO)
//   FAIL_LOG    when set, a file that gets one line when the fault is made, so that a sweep over n
//               knows when n has passed the last call
// The calls are those of the program's own code; what the C library does inside itself is not
// counted.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Fault {
    const char* Call = "";
    long At = 0;
    int Error = EIO;
    bool Short = false;
    const char* Log = nullptr;
};

// Read once, as the library is loaded: the environment as the program started.
Fault ReadFault() {
    Fault fault;
    const char* call = std::getenv("FAIL_CALL");
    const char* at = std::getenv("FAIL_AT");
    const char* error = std::getenv("FAIL_ERROR");
    fault.Call = call != nullptr ? call : "";
    fault.At = at != nullptr ? std::atol(at) : 0;
    if (error != nullptr) {
        fault.Short = std::strcmp(error, "short") == 0;
        if (std::strcmp(error, "ENOSPC") == 0) fault.Error = ENOSPC;
        if (std::strcmp(error, "EDQUOT") == 0) fault.Error = EDQUOT;
        if (std::strcmp(error, "EFBIG") == 0) fault.Error = EFBIG;
    }
    fault.Log = std::getenv("FAIL_LOG");
    return fault;
}

const Fault TheFault = ReadFault();
std::atomic<long> Calls{0};

template <typename Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void Note(const char* call, long number) {
    const Fault& fault = TheFault;
    if (fault.Log == nullptr) return;
    using Open = int (*)(const char*, int, ...);
    using Write = ssize_t (*)(int, const void*, size_t);
    using Close = int (*)(int);
    static const Open realOpen = Real<Open>("open");
    static const Write realWrite = Real<Write>("write");
    static const Close realClose = Real<Close>("close");
    const int fd = realOpen(fault.Log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    char line[128];
    const int length = std::snprintf(line, sizeof line, "%s %ld %s\n", call, number, fault.Short ? "short" : "failed");
    [[maybe_unused]] const ssize_t written = realWrite(fd, line, static_cast<size_t>(length));
    realClose(fd);
}

// Whether this call of call is the one to fail.
bool Strikes(const char* call) {
    const Fault& fault = TheFault;
    if (fault.At <= 0 || std::strcmp(fault.Call, call) != 0) return false;
    const long number = ++Calls;
    if (number != fault.At) return false;
    Note(call, number);
    return true;
}

// A failure as the fault says; for short writes, the length to write instead (0: fail).
size_t ShortLength(size_t size) { return TheFault.Short && size > 1 ? size / 2 : 0; }

int Fail() {
    errno = TheFault.Short ? EIO : TheFault.Error;
    return -1;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* bytes, size_t size) {
    using Function = ssize_t (*)(int, const void*, size_t);
    static const Function real = Real<Function>("write");
    if (Strikes("write")) {
        if (const size_t part = ShortLength(size); part != 0) return real(fd, bytes, part);
        return Fail();
    }
    return real(fd, bytes, size);
}

ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
    using Function = ssize_t (*)(int, const void*, size_t, off_t);
    static const Function real = Real<Function>("pwrite");
    if (Strikes("pwrite")) {
        if (const size_t part = ShortLength(size); part != 0) return real(fd, bytes, part, offset);
        return Fail();
    }
    return real(fd, bytes, size, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t size, off_t offset) { return pwrite(fd, bytes, size, offset); }

int fsync(int fd) {
    using Function = int (*)(int);
    static const Function real = Real<Function>("fsync");
    return Strikes("fsync") ? Fail() : real(fd);
}

int fdatasync(int fd) {
    using Function = int (*)(int);
    static const Function real = Real<Function>("fdatasync");
    return Strikes("fdatasync") ? Fail() : real(fd);
}

int rename(const char* from, const char* to) {
    using Function = int (*)(const char*, const char*);
    static const Function real = Real<Function>("rename");
    return Strikes("rename") ? Fail() : real(from, to);
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
    using Function = int (*)(int, const char*, int, const char*);
    static const Function real = Real<Function>("renameat");
    return Strikes("renameat") ? Fail() : real(fromDirectory, from, toDirectory, to);
}

int link(const char* from, const char* to) {
    using Function = int (*)(const char*, const char*);
    static const Function real = Real<Function>("link");
    return Strikes("link") ? Fail() : real(from, to);
}

int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
    using Function = int (*)(int, const char*, int, const char*, int);
    static const Function real = Real<Function>("linkat");
    return Strikes("linkat") ? Fail() : real(fromDirectory, from, toDirectory, to, flags);
}

int fchown(int fd, uid_t owner, gid_t group) {
    using Function = int (*)(int, uid_t, gid_t);
    static const Function real = Real<Function>("fchown");
    return Strikes("fchown") ? Fail() : real(fd, owner, group);
}

int fchmod(int fd, mode_t mode) {
    using Function = int (*)(int, mode_t);
    static const Function real = Real<Function>("fchmod");
    return Strikes("fchmod") ? Fail() : real(fd, mode);
}

int ftruncate(int fd, off_t length) {
    using Function = int (*)(int, off_t);
    static const Function real = Real<Function>("ftruncate");
    return Strikes("ftruncate") ? Fail() : real(fd, length);
}

int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

int close(int fd) {
    using Function = int (*)(int);
    static const Function real = Real<Function>("close");
    if (Strikes("close")) {
        // As a failing disk's close: the descriptor is gone all the same.
        real(fd);
        return Fail();
    }
    return real(fd);
}

}  // extern "C"
