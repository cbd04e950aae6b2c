#include "platform/terminal/terminal_queries.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr std::string_view AnswerStart = "\x1b[?";
// XTVERSION's answer: DCS > | text ST.
constexpr std::string_view VersionStart = "\x1bP>|";
constexpr std::string_view StringEnd = "\x1b\\";
// A version answer longer than this is none: its bytes are taken as typed.
constexpr std::size_t LongestVersionAnswer = 4096;

constexpr std::size_t Incomplete = std::string_view::npos;

// A report, ESC [ ? parameters final: its parameters end at the final byte.
std::size_t ReportLength(std::string_view bytes) {
    for (std::size_t i = AnswerStart.size(); i < bytes.size(); ++i) {
        const auto c = static_cast<uint8_t>(bytes[i]);
        if (c >= 0x30 && c <= 0x3F) continue;
        return c >= 0x40 && c <= 0x7E ? i + 1 : 0;
    }
    return Incomplete;
}

// The text ends at ST; another escape in it, or a text too long, makes it none.
std::size_t VersionLength(std::string_view bytes) {
    const std::size_t escape = bytes.find('\x1b', VersionStart.size());
    if (escape == std::string_view::npos || escape + 1 == bytes.size())
        return bytes.size() < LongestVersionAnswer ? Incomplete : 0;
    if (escape >= LongestVersionAnswer || bytes[escape + 1] != StringEnd[1]) return 0;
    return escape + StringEnd.size();
}

// The length of an answer at the start of bytes: 0 when it is none, npos when it may be one whose
// rest is still to come.
std::size_t AnswerLength(std::string_view bytes) {
    for (const std::string_view start : {AnswerStart, VersionStart}) {
        if (bytes.size() < start.size() && start.starts_with(bytes)) return Incomplete;
        if (!bytes.starts_with(start)) continue;
        return start == AnswerStart ? ReportLength(bytes) : VersionLength(bytes);
    }
    return 0;
}

// What a terminal says of itself, as text that is safe to show and bounded.
std::string PrintableVersion(std::string_view text) {
    std::string version;
    for (const char c : text)
        if (c >= 0x20 && c <= 0x7E && version.size() < LongestVersionText) version += c;
    return version;
}

void TakeAnswer(QueryRound& round, std::string_view answer) {
    if (answer.starts_with(VersionStart)) {
        round.Answers.Version = PrintableVersion(answer.substr(VersionStart.size(),
                                                               answer.size() - VersionStart.size() - StringEnd.size()));
        return;
    }
    const char final = answer.back();
    if (final == 'c') {
        round.Answers.DeviceAttributes = true;
        round.Over = true;
    } else if (final == 'u') {
        round.Answers.KittyKeyboard = true;
    }
}

}  // namespace

std::string QueryBytes(const TerminalQuestions& questions) {
    std::string bytes;
    if (questions.KittyKeyboard) bytes += "\x1b[?u";
    if (questions.Version) bytes += "\x1b[>0q";
    if (!bytes.empty()) bytes += "\x1b[c";
    return bytes;
}

QueryRound StartQueryRound(int64_t nowMicros) {
    QueryRound round;
    round.EndsAtMicros = nowMicros + QueryRoundMicros;
    return round;
}

void TakeQueryReplies(QueryRound& round, std::string_view bytes) {
    if (round.Over) {
        round.Typed += bytes;
        return;
    }
    round.Unread += bytes;
    std::size_t at = 0;
    while (at < round.Unread.size() && !round.Over) {
        const std::string_view rest = std::string_view(round.Unread).substr(at);
        const std::size_t length = AnswerLength(rest);
        if (length == std::string_view::npos) break;
        if (length == 0) {
            round.Typed += rest[0];
            ++at;
            continue;
        }
        TakeAnswer(round, rest.substr(0, length));
        at += length;
    }
    if (round.Over) {
        round.Typed += round.Unread.substr(at);
        round.Unread.clear();
    } else {
        round.Unread.erase(0, at);
    }
}

bool QueryRoundOver(QueryRound& round, int64_t nowMicros) {
    if (!round.Over && nowMicros >= round.EndsAtMicros) {
        round.Over = true;
        round.Typed += round.Unread;
        round.Unread.clear();
    }
    return round.Over;
}

void RunQueryRound(int input, QueryRound& round, const std::function<int64_t()>& nowMicros) {
    // A terminal that is gone answers nothing more; the host finds its end.
    auto gone = [&round] { QueryRoundOver(round, round.EndsAtMicros); };
    while (!QueryRoundOver(round, nowMicros())) {
        const int64_t left = round.EndsAtMicros - nowMicros();
        pollfd watched{input, POLLIN, 0};
        const int ready = poll(&watched, 1, static_cast<int>((left + 999) / 1000));
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        if (ready < 0 || (watched.revents & POLLIN) == 0) return gone();
        char buffer[512];
        const ssize_t got = read(input, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return gone();
        TakeQueryReplies(round, std::string_view(buffer, static_cast<std::size_t>(got)));
    }
}
