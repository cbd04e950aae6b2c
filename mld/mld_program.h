// The mld command line: the usage, --help and the options read by the commands' table (mld_commands),
// the dispatch, the messages and the exit codes.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#ifndef MELODIUM_VERSION
#define MELODIUM_VERSION "unknown"
#endif
// mld comes with melodium and klavir and carries their version.
constexpr std::string_view MldVersion = MELODIUM_VERSION;

// Exit codes: 0 done (check: nothing to report), 1 a failure or a finding, 2 a wrong command line;
// play's own rule, with 3 for a page nobody answered, is PageExitStatus (commands/song_play.h).
constexpr int ExitDone = 0, ExitFailed = 1, ExitUsage = 2;

// arguments: without the program's own name. in is the standard input for "import -"; outIsTerminal
// keeps a binary export off a terminal.
int RunMld(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err,
           bool outIsTerminal = false);
