// The speaker through the user's terminal, which plays the tones itself (DECPS or ANSI music):
// each tone sent as a whole sequence when it starts, by a thread of its own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sound/sound_output.h"
#include "platform/sound/terminal_tones.h"

// How far ahead a song's changes come: the end of every tone up to this long is known when it
// starts, so it goes out as one note. A tone whose end is not yet known goes in pieces: of about
// this length where nothing answers a key (SoundLatency::Songs), else of one unit, since a held
// key's release is known only when it comes: the sound ends within a unit of it.
constexpr int64_t TerminalSoundLeadMicros = 100000;

// A terminal device the sequences are written to, opened so that it never becomes the controlling
// terminal and never blocks: a terminal that stops reading is dropped with a message.
struct TerminalDevice {
    std::string Path;
    int Fd = -1;
};

// The terminals where the user is logged in (their device paths), as utmp lists them.
using LoggedInTerminals = std::function<std::vector<std::string>()>;
std::vector<std::string> UtmpTerminalsOfUser();

// target: empty for the program's own terminal (/dev/tty), "@me" for every terminal where the user
// is logged in, else a terminal's path. Opens only terminals this user owns and may write (the
// owner and the mode bits checked, since root could open any), without becoming their controlling
// process and without blocking. problem says what was left out, or why none opened.
std::vector<TerminalDevice> OpenUserTerminals(const std::string& target, std::string& problem,
                                              const LoggedInTerminals& loggedIn = UtmpTerminalsOfUser);

// Plays through writer (the program's own terminal, through its host's writer), or else through
// the devices, which it closes at the end, on DECPS's notes of range. An output with no terminal
// left is silent. latency: Songs when every change comes the lead ahead (nothing answers a key),
// so a tone's end is known that far ahead; with Keys a held key's release comes when it comes.
std::unique_ptr<SoundOutput> MakeTerminalSoundOutput(TerminalMusic music, TerminalSequenceWriter writer,
                                                     std::vector<TerminalDevice> devices,
                                                     const DecpsRange& range = StandardDecps,
                                                     SoundLatency latency = SoundLatency::Keys);
