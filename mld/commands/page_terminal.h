// The terminal that `mld play --until-key` reads its keys from: raw and without echo while mld is
// in the terminal's foreground process group, and given back exactly as it was on every way out
// (the end, a stop, a signal that ends mld, a crash, from the crash's handler). In the background
// it is never touched: a change of its modes or a read would stop mld (SIGTTOU, SIGTTIN).
#pragma once

#include <termios.h>

class PageTerminal {
public:
    explicit PageTerminal(int terminal) : Terminal(terminal) {}
    ~PageTerminal() { GiveBack(); }
    PageTerminal(const PageTerminal&) = delete;
    PageTerminal& operator=(const PageTerminal&) = delete;

    // Raw, when mld is in the foreground; true when its keys can be read now.
    bool Take();
    // Back to the modes it had when first taken. In the background the job-control shell has put
    // back modes of its own, which stay.
    void GiveBack();
    bool Taken() const { return Raw; }
    bool InForeground() const;

private:
    int Terminal;
    termios Saved{};
    bool HaveSaved = false;  // the modes to give back, kept from the first take
    bool Raw = false;
};
