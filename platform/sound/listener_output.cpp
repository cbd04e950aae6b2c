#include "platform/sound/listener_output.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/host/printable_text.h"
#include "platform/sound/device_clock.h"
#include "platform/sound/page_message.h"

namespace {

// A listener that takes no message this long has stopped taking the page.
constexpr int64_t LongestRefusalMicros = 1000000;
// Changes kept for a listener that is slow to take them; past this it is given up as well.
constexpr std::size_t MostHeldRecords = 4096;

std::string Quoted(const std::string& path) { return "\"" + PrintableText(path) + "\""; }

class ListenerOutput final : public SoundOutput {
public:
    ListenerOutput(int fd, std::string path) : Fd(fd), Path(std::move(path)), Origin(MonotonicMicros()) {}
    ~ListenerOutput() override { Finish(); }

    // The start goes out first, so the page's offsets count from the opening.
    bool SendStart() { return SendMessage(BuildPageMessage(PageMessageKind::Start, {})) == Sent::Yes; }

    // A sample of them, for the listener's output to move the page into its range as a whole.
    void ExpectTones(std::span<const double> hz) override {
        if (Fd < 0 || Changed || hz.empty()) return;
        std::vector<PageRecord> sample;
        const std::size_t count = std::min(hz.size(), MostPageRecords);
        for (std::size_t i = 0; i < count; ++i) {
            const double divisor = std::round(static_cast<double>(TimerClockHz) / hz[i * hz.size() / count]);
            sample.push_back({0, static_cast<uint16_t>(std::clamp(divisor, 1.0, 65535.0))});
        }
        if (SendMessage(BuildPageMessage(PageMessageKind::Tones, sample)) == Sent::Never)
            GiveUp("the listener at " + Quoted(Path) + " went away: the page goes on silent");
    }

    void Change(const SpeakerChange& change) override {
        if (Fd < 0) return;
        Changed = true;
        // Never backwards, even for a stamp before the opening.
        Latest = std::max(Latest, change.AtMicros - Origin);
        Held.push_back({Latest, change.Divisor});
        Sounding = change.Divisor != 0;
        SendHeld(false);
    }
    int64_t LeadMicros() const override { return ListenerTransitMicros; }

    void Finish() override {
        if (Fd < 0) return;
        if (Sounding) Held.push_back({std::max(Latest, MonotonicMicros() - Origin), 0});
        Sounding = false;
        SendHeld(true);
        if (Fd >= 0) close(Fd);
        Fd = -1;
    }
    std::string Failure() const override { return Problem; }

private:
    enum class Sent { Yes, Later, Never };

    Sent SendMessage(const std::string& message) {
        for (;;) {
            if (send(Fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) return Sent::Yes;
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? Sent::Later : Sent::Never;
        }
    }

    // Sends what is held, the records in messages of at most MostPageRecords; waiting: for up to
    // LongestRefusalMicros while the listener takes nothing (the finish), else never.
    void SendHeld(bool waiting) {
        while (!Held.empty() && Fd >= 0) {
            const std::size_t count = std::min(Held.size(), MostPageRecords);
            const std::vector<PageRecord> records(Held.begin(), Held.begin() + static_cast<std::ptrdiff_t>(count));
            const Sent sent = SendMessage(BuildPageMessage(PageMessageKind::Events, records));
            if (sent == Sent::Yes) {
                Held.erase(Held.begin(), Held.begin() + static_cast<std::ptrdiff_t>(count));
                RefusedSince = -1;
                continue;
            }
            if (sent == Sent::Never)
                return GiveUp("the listener at " + Quoted(Path) + " went away: the page goes on silent");
            const int64_t now = MonotonicMicros();
            if (RefusedSince < 0) RefusedSince = now;
            const int64_t left = RefusedSince + LongestRefusalMicros - now;
            if (left <= 0 || Held.size() > MostHeldRecords)
                return GiveUp("the listener at " + Quoted(Path) + " stopped taking the page: it goes on silent");
            if (!waiting) return;
            pollfd writable{Fd, POLLOUT, 0};
            poll(&writable, 1, static_cast<int>(left / 1000) + 1);
        }
    }

    void GiveUp(std::string problem) {
        Problem = std::move(problem);
        Held.clear();
        close(Fd);
        Fd = -1;
    }

    int Fd;
    std::string Path;
    int64_t Origin;  // the opening, on the monotonic clock: the page's start
    int64_t Latest = 0;
    bool Changed = false;  // a change went out: it is too late for the tones
    bool Sounding = false;
    std::deque<PageRecord> Held;  // not yet taken by the listener
    int64_t RefusedSince = -1;    // since when the listener has taken nothing; -1 while it takes
    std::string Problem;
};

}  // namespace

bool ListenerAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

int ConnectToListener(const std::string& path, std::string& why) {
    sockaddr_un address{};
    if (!ListenerAddress(path, address)) {
        why = "no listener at " + Quoted(path) + ": not a path a socket can have";
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::string("cannot make a socket: ") + std::strerror(errno);
        return -1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    const int error = errno;
    close(fd);
    const char* reason = error == ECONNREFUSED ? "nothing listens there (or it is not a socket)"
                         : error == EPROTOTYPE ? "it is a socket of another kind"
                         : error == EAGAIN     ? "the listener is too busy to answer"
                                               : std::strerror(error);
    why = "no listener at " + Quoted(path) + ": " + reason;
    errno = error;
    return -1;
}

std::unique_ptr<SoundOutput> OpenListenerOutput(const std::string& path, std::string& reason) {
    const int fd = ConnectToListener(path, reason);
    if (fd < 0) return nullptr;
    auto output = std::make_unique<ListenerOutput>(fd, path);
    if (!output->SendStart()) {
        reason = "the listener at " + Quoted(path) + " takes no page";
        output->Finish();
        return nullptr;
    }
    return output;
}

std::string ListenerRefusal(const std::string& path) {
    std::string why;
    const int fd = ConnectToListener(path, why);
    if (fd >= 0) close(fd);
    return why;
}
