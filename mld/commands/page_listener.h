// `mld listen SOCKET`: the pages sent to the socket (MELODIUM_SOUND=listener:SOCKET) played one
// after another through the listener's own terminal, each after a line of when and who paged
// (the user and process the kernel names, never the message). It accepts and reads every page
// at once, keeps those that wait (bounded), takes the terminal's keys without echo while it
// listens, and ends on Ctrl-C, SIGINT, SIGTERM or SIGHUP: the terminal given back as it was, the
// socket removed, and mld dying of the signal, as mld play does.
#pragma once

#include <iosfwd>
#include <string>

#include "mld/commands/page_end.h"

// Pages kept at once, the one playing included; a page beyond them is refused.
constexpr std::size_t MostListenedPages = 8;
// The changes kept of a page that waits; a page beyond them is cut there.
constexpr std::size_t MostKeptChanges = 20000;
// The silence between two pages, so that they are told apart.
constexpr int64_t PageGapMicros = 1000000;
// A page that plays and has sent nothing this long gives way to one that waits: a sender that
// stalls holds no other page back.
constexpr int64_t QuietPageMicros = 10000000;

// setting: the listener's own MELODIUM_SOUND (unset: DECPS on its terminal). Returns only when it
// cannot listen (exit 1, the reason told to complain); a signal ends it otherwise.
int ListenForPages(const std::string& socketPath, const char* setting, std::ostream& out, const MessageSink& complain);
