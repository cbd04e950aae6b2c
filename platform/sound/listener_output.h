// The speaker sent to `mld listen` at a Unix socket (MELODIUM_SOUND=listener:PATH), which plays it
// on the sysop's terminal: the changes streamed as they come in page messages, stamped from the
// page's start. The page is never held up: a listener that takes nothing for a second, or goes
// away, is given up (the page goes on silent and Failure() says so).
#pragma once

#include <sys/un.h>

#include <memory>
#include <string>

#include "platform/sound/sound_output.h"

// How far ahead of their stamps the changes are sent: enough for the trip through the socket.
// The listener plays each page its own output's lead later than the stamps, so that output still
// gets every change that far ahead.
constexpr int64_t ListenerTransitMicros = 50000;

// Connected to the listener at path, or nullptr and why (no listener there: missing, refused, not
// a socket, no permission).
std::unique_ptr<SoundOutput> OpenListenerOutput(const std::string& path, std::string& reason);

// The socket address of path; false when no socket can have that path.
bool ListenerAddress(const std::string& path, sockaddr_un& address);
// A non-blocking connection to the listener at path, or -1 with errno kept and why in words.
int ConnectToListener(const std::string& path, std::string& why);

// Whether a listener answers at path: connects and hangs up, sending no page. Empty when one does.
std::string ListenerRefusal(const std::string& path);
