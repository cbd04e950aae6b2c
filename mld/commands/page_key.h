// `mld play --until-key`: input arriving on standard input answers the page. What arrived together
// is taken (an arrow key's three bytes), nothing after it. Input already waiting when the page
// begins was sent before it and is taken without answering; an end of file answers nothing, and a
// regular file holds no keys. A terminal is read raw while mld is in its foreground
// (page_terminal); in the background keys cannot answer, which is said once.
#pragma once

#include <poll.h>

#include <functional>
#include <string>

#include "mld/commands/page_terminal.h"

class PageKey {
public:
    // say: a message for stderr.
    PageKey(int input, std::function<void(const std::string&)> say);

    void Begin();
    // The terminal as it was; nothing is read any more.
    void Release();
    void BeforeStop();
    void Continued();

    // Whether a wait should watch the input now, and how.
    bool Watching() const;
    pollfd Watch() const { return {Input, POLLIN, 0}; }
    // After a wait that watched it: true when a key answered (its bytes are taken).
    bool Answered(short revents);

private:
    // The bytes waiting taken; the count taken, -1 when the input cannot tell how many wait.
    long TakeWaiting();
    void SayKeysCannotAnswer();

    int Input;
    std::function<void(const std::string&)> Say;
    PageTerminal Terminal;
    bool IsTerminal = false;
    bool Finished = false;  // an end of file, a file or nothing open: nothing can arrive
    bool Said = false;
};
