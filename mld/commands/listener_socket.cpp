#include "mld/commands/listener_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/printable_text.h"
#include "platform/sound/listener_output.h"

namespace {

// Pages that may wait to be accepted; the listener accepts them at once.
constexpr int Backlog = 16;

std::string Quoted(const std::string& path) { return "\"" + PrintableText(path) + "\""; }

// Why an existing path may not be taken over; empty when it is a socket nobody listens on.
std::string WhyNotTaken(const std::string& path) {
    struct stat facts {};
    if (lstat(path.c_str(), &facts) != 0) return {};
    if (!S_ISSOCK(facts.st_mode)) return Quoted(path) + " exists and is not a socket: it is left as it is";
    std::string why;
    const int fd = ConnectToListener(path, why);
    if (fd >= 0) {
        close(fd);
        return "a listener listens at " + Quoted(path) + " already";
    }
    if (errno != ECONNREFUSED) return "the socket " + Quoted(path) + " is not a stale listener's: it is left as it is";
    return {};
}

}  // namespace

bool ListenerSocket::Make(const std::string& path, std::string& why) {
    sockaddr_un address{};
    if (!ListenerAddress(path, address)) {
        why = Quoted(path) + " is too long for a socket's path";
        return false;
    }
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::string("cannot make a socket: ") + std::strerror(errno);
        return false;
    }
    const auto bound = [&] { return bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0; };
    bool made = bound();
    if (!made && errno == EADDRINUSE) {
        why = WhyNotTaken(path);
        // A stale socket, left by a listener that was killed.
        made = why.empty() && unlink(path.c_str()) == 0 && bound();
    }
    if (!made && why.empty()) why = "cannot listen at " + Quoted(path) + ": " + std::strerror(errno);
    struct stat facts {};
    if (made && (listen(fd, Backlog) != 0 || stat(path.c_str(), &facts) != 0)) {
        why = "cannot listen at " + Quoted(path) + ": " + std::strerror(errno);
        unlink(path.c_str());
        made = false;
    }
    if (!made) {
        close(fd);
        return false;
    }
    Listening = fd;
    Path = path;
    Device = facts.st_dev;
    Inode = facts.st_ino;
    return true;
}

void ListenerSocket::Remove() {
    if (Listening < 0) return;
    close(Listening);
    Listening = -1;
    struct stat facts {};
    // Another listener may have taken the path over since; its socket stays.
    if (lstat(Path.c_str(), &facts) == 0 && S_ISSOCK(facts.st_mode) && facts.st_dev == Device && facts.st_ino == Inode)
        unlink(Path.c_str());
}
