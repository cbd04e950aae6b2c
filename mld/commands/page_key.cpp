#include "mld/commands/page_key.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

// Reads count bytes, which are waiting; returns how many it read.
long ReadWaiting(int input, long count) {
    char buffer[4096];
    long taken = 0;
    while (taken < count) {
        const ssize_t got = read(input, buffer, static_cast<std::size_t>(std::min<long>(count - taken, sizeof buffer)));
        if (got <= 0) break;
        taken += got;
    }
    return taken;
}

}  // namespace

PageKey::PageKey(int input, std::function<void(const std::string&)> say)
    : Input(input), Say(std::move(say)), Terminal(input) {}

void PageKey::Begin() {
    struct stat info {};
    Finished = fstat(Input, &info) != 0 || S_ISREG(info.st_mode);
    if (Finished) return;
    IsTerminal = isatty(Input) == 1;
    if (IsTerminal && !Terminal.Take()) {
        SayKeysCannotAnswer();
        return;
    }
    // Sent before the page (a line's end that the board left unread): no answer to it.
    TakeWaiting();
}

void PageKey::Release() {
    Terminal.GiveBack();
    Finished = true;
}

void PageKey::BeforeStop() { Terminal.GiveBack(); }

void PageKey::Continued() {
    if (Finished || !IsTerminal) return;
    // Continued in the background (stopped from outside, then bg): the shell's modes stay.
    if (!Terminal.InForeground()) Terminal.GiveBack();
    if (!Terminal.Take()) SayKeysCannotAnswer();
}

bool PageKey::Watching() const { return !Finished && (!IsTerminal || Terminal.Taken()); }

bool PageKey::Answered(short revents) {
    if (!Watching() || (revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return false;
    const long taken = TakeWaiting();
    if (taken > 0) return true;
    if (taken == 0) {
        Finished = true;  // readable with nothing to read: the end of the input
        return false;
    }
    // An input that cannot count what waits (a device): one read of what it gives.
    char buffer[4096];
    const ssize_t got = read(Input, buffer, sizeof buffer);
    if (got > 0) return true;
    Finished = got == 0 || (errno != EINTR && errno != EAGAIN);
    return false;
}

long PageKey::TakeWaiting() {
    int waiting = 0;
    if (ioctl(Input, FIONREAD, &waiting) != 0) return -1;
    return ReadWaiting(Input, waiting);
}

void PageKey::SayKeysCannotAnswer() {
    if (Said) return;
    Said = true;
    Say("--until-key: in the background keys cannot end the page");
}
