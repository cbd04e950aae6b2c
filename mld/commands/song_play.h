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
using MessageSink = std::function<void(const std::string& message)>;

// Plays the songs rounds times (0: until stopped; a list that takes no time plays once). comment
// is told each comment's text as the song reaches it (none: not told); complain, each message for
// stderr as it comes: the sound output's problem at the start, its failure at the end or before a
// signal ends the process. True when a song could not be read or the output could not be opened
// or failed.
bool PlaySongs(const std::vector<PlayableSong>& songs, int rounds, const CommentSink& comment,
               const MessageSink& complain);
// The same through the output given (one that a caller chose and opened itself).
bool PlaySongsThrough(std::unique_ptr<SoundOutput> sound, const std::vector<PlayableSong>& songs, int rounds,
                      const CommentSink& comment, const MessageSink& complain);
