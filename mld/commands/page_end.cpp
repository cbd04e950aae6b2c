/*
 * Joins a time limit, a key watcher and a file watcher into one answer to whether the page is
 * over. After Begin, each wait runs Watched, then the poll, then EndsAt, which reads the revents
 * left in Fds through the slots Watched assigned.
 */
#include "mld/commands/page_end.h"

#include <utility>

PageEnds::PageEnds(const PageChoice& choice, MessageSink say, int input) : Choice(choice) {
    if (Choice.UntilKey) Key.emplace(input, std::move(say));
    if (!Choice.WhileExists.empty()) File.emplace(Choice.WhileExists);
}

void PageEnds::Begin(int64_t startMicros) {
    if (Choice.ForMicros > 0) Last = startMicros + Choice.ForMicros;
    if (Key) Key->Begin();
    if (File) File->Begin(startMicros);
}

void PageEnds::Release() {
    if (Key) Key->Release();
    if (File) File->Release();
    Last = RealTimeClock::Forever;
}

std::span<pollfd> PageEnds::Watched() {
    // Made anew for each wait: what is watched changes (an end of input, a terminal in the background).
    Count = 0;
    // Fds.size() is 2, which Count never exceeds, so an unassigned slot reads as revents 0. With
    // only the file watched, FileSlot is 0 and KeySlot stays 2.
    KeySlot = FileSlot = Fds.size();
    if (Key && Key->Watching()) {
        KeySlot = Count;
        Fds[Count++] = Key->Watch();
    }
    if (File && File->Descriptor() >= 0) {
        FileSlot = Count;
        Fds[Count++] = {File->Descriptor(), POLLIN, 0};
    }
    return {Fds.data(), Count};
}

int64_t PageEnds::NextLook() const {
    return File && File->Descriptor() < 0 ? File->NextLook() : RealTimeClock::Forever;
}

std::optional<int64_t> PageEnds::EndsAt(int64_t nowMicros) {
    const auto revents = [this](std::size_t slot) { return slot < Count ? Fds[slot].revents : short{0}; };
    // The limit itself is returned, not the time of waking: with Last at 7000000, a look at
    // 7000300 still gives 7000000.
    if (Last != RealTimeClock::Forever && nowMicros >= Last) {
        Ended = PageEnd::TimeRanOut;
        return Last;
    }
    if ((Key && Key->Answered(revents(KeySlot))) || (File && File->Gone(revents(FileSlot), nowMicros))) {
        Ended = PageEnd::Answered;
        return nowMicros;
    }
    return std::nullopt;
}

void PageEnds::BeforeStop() {
    if (Key) Key->BeforeStop();
}

void PageEnds::Continued() {
    if (Key) Key->Continued();
}
