// The socket `mld listen` takes pages at: made at the path the sysop gives, with the mode the
// umask leaves, and removed at the end only while it is still the one made.
#pragma once

#include <sys/types.h>

#include <string>

class ListenerSocket {
public:
    ListenerSocket() = default;
    ~ListenerSocket() { Remove(); }
    ListenerSocket(const ListenerSocket&) = delete;
    ListenerSocket& operator=(const ListenerSocket&) = delete;

    // Listens at path (non-blocking). An existing socket nobody listens on is taken over; a live
    // listener or anything that is not a socket is left as it is, and why says so.
    bool Make(const std::string& path, std::string& why);
    // Closes it, and removes the path while it names the socket made (same device and inode).
    void Remove();
    int Fd() const { return Listening; }

private:
    int Listening = -1;
    std::string Path;
    dev_t Device = 0;
    ino_t Inode = 0;
};
