// The chat song format's facts, for everything that reads or writes songs: the player, klavir's
// recording and mld.
//   TONE <hz 45..4050> <hundredths 1..320>     WAIT <hundredths 1..32000>     ;comment
#pragma once

#include <cstdint>
#include <string_view>

// A line is read for each verb wherever it stands, upper-cased; a comment line begins with the mark.
constexpr std::string_view ToneVerb = "TONE", WaitVerb = "WAIT";
constexpr char CommentMark = ';';

constexpr int16_t LowestToneHz = 45, HighestToneHz = 4050;
constexpr int16_t LongestTone = 320, LongestWait = 32000;  // hundredths of a second
constexpr int64_t MicrosPerHundredth = 10000;
// What melodium's editor holds of a song; loading a longer song, or longer lines, cuts them (the
// players and mld play every line whole).
constexpr int16_t EditableSongLines = 750;
constexpr int EditableLineLength = 40;
