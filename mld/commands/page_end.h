// What ends a page of `mld play` besides its songs: --for, --until-key and --while-exists, the
// first of them met. The play host waits on them beside the signals (PlayEnding).
#pragma once

#include <poll.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "mld/commands/page_file.h"
#include "mld/commands/page_key.h"
#include "mld/hosts/play_host.h"

using MessageSink = std::function<void(const std::string& message)>;

struct PageChoice {
    int64_t ForMicros = 0;    // --for; 0: no limit
    bool UntilKey = false;    // --until-key
    std::string WhileExists;  // --while-exists; empty: none
};

enum class PageEnd {
    PlayedThrough,  // the songs' rounds ended it
    Answered,       // a key, or FILE removed (or missing at the start)
    TimeRanOut,     // --for
};

class PageEnds : public PlayEnding {
public:
    // say: a message for stderr. The keys are read from input.
    PageEnds(const PageChoice& choice, MessageSink say, int input);

    // At the page's start (host clock): the watches set up, the terminal taken.
    void Begin(int64_t startMicros);
    // The terminal given back and the watches closed; nothing ends the page any more.
    void Release();
    PageEnd How() const { return Ended; }

    std::span<pollfd> Watched() override;
    int64_t LastMoment() const override { return Last; }
    int64_t NextLook() const override;
    std::optional<int64_t> EndsAt(int64_t nowMicros) override;
    void BeforeStop() override;
    void Continued() override;

private:
    PageChoice Choice;
    int64_t Last = RealTimeClock::Forever;
    std::optional<PageKey> Key;
    std::optional<PageFile> File;
    std::array<pollfd, 2> Fds{};
    std::size_t KeySlot = 0, FileSlot = 0, Count = 0;  // a slot of Count or more: not watched
    PageEnd Ended = PageEnd::PlayedThrough;
};
