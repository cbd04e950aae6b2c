// `mld play`: songs and tune files played one after another in real time, by the player's own
// interpreter, through the sound output that MELODIUM_SOUND names.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mld/mld_result.h"
#include "mld/commands/page_end.h"
#include "mld/commands/play_input.h"
#include "platform/sound/sound_output.h"

struct PlayableSong {
    std::string Name;
    std::string Text;  // song lines, as a song file holds them
};

// Every file (standard input for "-") read and made a song, in order; from: the format of all, or
// recognised for each. Those that cannot be read or recognised are left out and fail the result.
MldResult<std::vector<PlayableSong>> ReadPlayList(const std::vector<std::string>& names,
                                                  const std::optional<PlayFormat>& from, std::istream& standardInput);

using CommentSink = std::function<void(std::string_view text)>;

// How a page went: how it ended, and whether anything failed on the way.
struct PageOutcome {
    PageEnd End = PageEnd::PlayedThrough;
    bool Failed = false;
};

// mld play's exit status, the one rule for it: 1 when anything failed (a file not read or
// recognised, a recording that failed, the sound output asked for not opened: the page played
// silent), else 3 when --for ran out first (nobody answered), else 0 (played through, or
// answered). A wrong command line is mld's 2; a signal ends mld by that signal (128 + its number).
constexpr int ExitUnanswered = 3;
int PageExitStatus(const PageOutcome& outcome);

// Plays the songs rounds times (0: until stopped; a list that takes no time plays once), or until
// page's end comes first. comment is told each comment's text as the song reaches it (none: not
// told); complain, each message for stderr as it comes: the sound output's problem at the start,
// its failure at the end or before a signal ends the process. A FILE of --while-exists missing at
// the start plays nothing and opens no output.
PageOutcome PlaySongs(const std::vector<PlayableSong>& songs, int rounds, const CommentSink& comment,
                      const MessageSink& complain, const PageChoice& page = {});
// The same through the output given (one that a caller chose and opened itself).
PageOutcome PlaySongsThrough(std::unique_ptr<SoundOutput> sound, const std::vector<PlayableSong>& songs, int rounds,
                             const CommentSink& comment, const MessageSink& complain, const PageChoice& page = {});
