// `mld play`: songs and tune files played one after another in real time, by the player's own
// interpreter, through the sound output that MELODIUM_SOUND names.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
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

// The tones the songs sound (Hz), in order, as the speaker gets them: the interpreter plays them on
// a virtual clock of its own, so every TONE line it would leave out is left out here too.
std::vector<double> SongTones(const std::vector<PlayableSong>& songs);
// What the terminal output MELODIUM_SOUND=setting names does to these tones, as a line for stderr;
// empty for any other output, or when the notes are only rounded.
std::string TonesMovedFor(const char* setting, std::span<const double> hz);

// Told the songs' tones once, before they play.
using TonesSink = std::function<void(std::span<const double> hz)>;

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
// its failure at the end or before a signal ends the process, and what a terminal output does to
// the songs' notes (TonesMovedFor). A FILE of --while-exists missing at the start plays nothing and
// opens no output.
PageOutcome PlaySongs(const std::vector<PlayableSong>& songs, int rounds, const CommentSink& comment,
                      const MessageSink& complain, const PageChoice& page = {});
// The same through the output given (one that a caller chose and opened itself), which is told the
// songs' tones before they play (ExpectTones), as tonesKnown is.
PageOutcome PlaySongsThrough(std::unique_ptr<SoundOutput> sound, const std::vector<PlayableSong>& songs, int rounds,
                             const CommentSink& comment, const MessageSink& complain, const PageChoice& page = {},
                             const TonesSink& tonesKnown = {});
