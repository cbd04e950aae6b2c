// The questions asked of the terminal at the start, all in one round: each question is sent, then
// a request for the primary device attributes (CSI c), which every terminal answers; the round
// ends with that answer, or 200 ms after it began. An answer that comes before it tells what the
// terminal has; bytes that are no answer were typed meanwhile and go on to be decoded as keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct TerminalQuestions {
    bool KittyKeyboard = false;  // CSI ? u: the flags of the kitty keyboard protocol
    bool Version = false;        // CSI > 0 q (XTVERSION): the terminal's name and version
};

// The most of a version's text that is kept.
constexpr std::size_t LongestVersionText = 64;

struct TerminalAnswers {
    bool KittyKeyboard = false;
    std::string Version;            // its printable characters, at most LongestVersionText
    bool DeviceAttributes = false;  // the terminal answered the round's last question
};

constexpr int64_t QueryRoundMicros = 200000;

struct QueryRound {
    TerminalAnswers Answers;
    int64_t EndsAtMicros = 0;
    bool Over = false;
    std::string Unread;  // the start of what may be an answer, waiting for the rest
    std::string Typed;   // what was no answer, in order
};

// The questions as bytes, the device attributes' request last; empty when nothing is asked.
std::string QueryBytes(const TerminalQuestions& questions);
QueryRound StartQueryRound(int64_t nowMicros);
// Bytes read from the terminal while the round lasts.
void TakeQueryReplies(QueryRound& round, std::string_view bytes);
// Over when the last answer came or the time is up; what waited for its rest is typed then.
bool QueryRoundOver(QueryRound& round, int64_t nowMicros);
// Reads input until the round is over; the questions were sent when the round started.
void RunQueryRound(int input, QueryRound& round, const std::function<int64_t()>& nowMicros);
