/*
 * Finds the lines of a song whose effect differs from what their wording suggests, and adds up how
 * long the song plays. Each line is judged on its own: the interpreter's TONE and WAIT readings
 * tell what it does, an upper-cased copy of its text tells what it seems to mean, and a gap
 * between the two becomes a reason in words. The loop over the file keeps the line number, the
 * running time and the findings. Song text quoted in a reason is first made printable, and an
 * empty reason means there is nothing to report.
 */
#include "mld/commands/song_check.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/dos/files.h"
#include "mld/locale_text.h"
#include "mld/mld_input.h"
#include "song/song_interpreter.h"
#include "text/string_helpers.h"

namespace {

// The verb a line begins with, kept apart from a verb the interpreter merely finds somewhere in
// it; LineProblem works from the difference.
enum class Verb : uint8_t { None, Tone, Wait };

std::string Quoted(std::string_view text) { return "\"" + PrintableLine(String255(text)) + "\""; }

// 150 gives "1.50 s" and 5 gives "0.05 s": the remainder is padded to two digits, or 5 hundredths
// would read as 5 tenths.
std::string Seconds(int64_t hundredths) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld s", static_cast<long long>(hundredths / 100),
                  static_cast<long long>(hundredths % 100));
    return text;
}

// Capitals alone count, so the text tested must already be upper-cased; a lower-case letter would
// pass for the end of a word.
bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }

// The verb the line begins with, after any blanks, not as the start of a longer word ("Waiting"):
// what its writer meant it to do.
Verb StatedVerb(std::string_view upper) {
    const auto start = upper.find_first_not_of(' ');
    if (start == std::string_view::npos) return Verb::None;
    upper.remove_prefix(start);
    // Both verbs have four letters, so index 4 is the character after the verb: "WAITING" has a
    // letter there and states nothing, while "TONE440" and a bare "TONE" still state TONE.
    if (upper.size() > 4 && IsLetter(upper[4])) return Verb::None;
    if (upper.starts_with("TONE")) return Verb::Tone;
    if (upper.starts_with("WAIT")) return Verb::Wait;
    return Verb::None;
}

// One edit (a letter changed, added, dropped, or two neighbours swapped) apart.
bool OneEditApart(std::string_view a, std::string_view b) {
    // A verb spelt correctly is no misspelling of itself. The scan for the first difference below
    // also relies on this: with equal lengths and unequal text it must stop inside the word.
    if (a == b) return false;
    if (a.size() == b.size()) {
        std::size_t first = 0;
        while (a[first] == b[first]) ++first;
        // One letter changed: "TUNE" and "TONE" differ at index 1 and share the rest, "NE".
        if (a.substr(first + 1) == b.substr(first + 1)) return true;
        // Two neighbours swapped: "TNOE" against "TONE" first differs at index 1, the next two
        // letters match crosswise, and "E" remains on both sides. The size test comes first
        // because a difference in the last letter has no neighbour to look at.
        return first + 1 < a.size() && a[first] == b[first + 1] && a[first + 1] == b[first] &&
               a.substr(first + 2) == b.substr(first + 2);
    }
    if (a.size() + 1 != b.size() && b.size() + 1 != a.size()) return false;
    const std::string_view shorter = a.size() < b.size() ? a : b;
    const std::string_view longer = a.size() < b.size() ? b : a;
    // One letter added or dropped: the longer word loses one letter at a time until it equals the
    // shorter, as "TONNE" does when an N goes.
    for (std::size_t drop = 0; drop < longer.size(); ++drop) {
        std::string candidate(longer);
        candidate.erase(drop, 1);
        if (candidate == shorter) return true;
    }
    return false;
}

// After position at, past any blanks, a number begins.
bool NumberFollows(std::string_view upper, std::size_t at) {
    // A position at or past the end finds nothing, so callers may pass the end of the text.
    const auto next = upper.find_first_not_of(' ', at);
    if (next == std::string_view::npos) return false;
    const char c = upper[next];
    // The first character decides; whether the rest makes a valid number is left to the
    // interpreter's reading.
    return (c >= '0' && c <= '9') || c == '$' || c == '+' || c == '-';
}

// A first word one edit from a verb, followed by a number: a verb misspelt.
std::string MisspeltVerb(std::string_view upper) {
    const auto start = upper.find_first_not_of(' ');
    if (start == std::string_view::npos) return "";
    auto end = start;
    while (end < upper.size() && IsLetter(upper[end])) ++end;
    // Without this, ordinary text such as "TUNE of the day" would be reported; "TUNE 440 10" is.
    if (!NumberFollows(upper, end)) return "";
    const std::string_view word = upper.substr(start, end - start);
    for (const std::string_view verb : {"TONE", "WAIT"})
        if (OneEditApart(word, verb)) return std::string(verb);
    return "";
}

// Says that the line does nothing, so it may be asked only about a line that neither sounds nor
// waits, as both calls in LineProblem ensure.
std::string MisspeltVerbProblem(std::string_view upper) {
    const std::string verb = MisspeltVerb(upper);
    return verb.empty() ? "" : "the line does nothing: is its first word a misspelt " + verb + "?";
}

// The verb standing as a word of its own with a number after it, somewhere in the line: meant to
// be played, unlike the verb inside other words ("Stone", "waiting").
bool VerbAsWordWithNumber(std::string_view upper, std::string_view verb) {
    // The search goes on one character after a rejected match: in "STONE TONE 440" the verb at
    // index 1 follows a letter, and the one at index 6 is accepted.
    for (auto at = upper.find(verb); at != std::string_view::npos; at = upper.find(verb, at + 1)) {
        const bool wordStart = at == 0 || !IsLetter(upper[at - 1]);
        const std::size_t end = at + verb.size();
        if (wordStart && (end == upper.size() || !IsLetter(upper[end])) && NumberFollows(upper, end)) return true;
    }
    return false;
}

// Why a number of the line does not count: empty when it is in range.
std::string NumberProblem(const char* what, std::string_view field, const SongNumber& number, int low,
                          int high, const char* unit) {
    // The tests run from the most basic to the range, and the first that fails gives the one
    // reason, so the value is compared only once it is readable and fits. Both low and high are
    // allowed values.
    if (field.empty()) return "no " + std::string(what);
    if (!number.Readable) return std::string("the ") + what + " " + Quoted(field) + " is not a number";
    if (number.OutOfRange) return std::string("the ") + what + " " + Quoted(field) + " does not fit 16 bits";
    if (number.Value < low || number.Value > high)
        return std::string("the ") + what + " " + std::to_string(number.Value) + " is outside " +
               std::to_string(low) + " to " + std::to_string(high) + " " + unit;
    return "";
}

// Lets the result of NumberProblem be passed on unchecked: a number in range leaves no empty entry
// for Joined to separate.
void Add(std::vector<std::string>& reasons, std::string reason) {
    if (!reason.empty()) reasons.push_back(std::move(reason));
}

// What both verbs share: where the verb is not at the start, its fields are still read from the
// 5th character; a verb with nothing after it. False when nothing more is to be said.
bool VerbProblems(const char* verb, std::string_view upper, std::string_view rest, std::vector<std::string>& reasons) {
    // Leading blanks count here, though StatedVerb skips them: " TONE 440 10" states TONE but gets
    // this reason. It does not end the checks, since the fields may have faults of their own.
    if (!upper.starts_with(verb))
        reasons.push_back(std::string(verb) + " does not start the line, so it is read from the 5th character: " +
                          Quoted(rest));
    if (!rest.empty()) return true;
    reasons.push_back(std::string("nothing follows ") + verb);
    return false;
}

std::vector<std::string> ToneProblems(const ToneReading& tone, std::string_view upper) {
    std::vector<std::string> reasons;
    if (!VerbProblems("TONE", upper, tone.Rest, reasons)) return reasons;
    // Returns at once, because NumberProblem would report the same missing frequency a second
    // time.
    if (tone.FrequencyField.empty()) {
        reasons.push_back("no blank between frequency and length, so there is no frequency");
        return reasons;
    }
    Add(reasons, NumberProblem("frequency", tone.FrequencyField, tone.Frequency, LowestToneHz, HighestToneHz, "Hz"));
    std::string length = NumberProblem("length", tone.DurationField, tone.Hundredths, 1, LongestTone, "hundredths");
    // "TONE 440 10 20" reads a length of 1020: the blanks of the length field are dropped.
    const std::string_view written = std::string_view(tone.Rest).substr(tone.FrequencyField.size());
    // For "TONE 440 10 20" the text after the frequency is " 10 20": first is 1, last is 5, and
    // the trimmed "10 20" still holds a blank, which calls for the explanation. It is added only
    // to a length that already has a problem, and the npos test keeps substr from an all-blank
    // field.
    const auto first = written.find_first_not_of(' ');
    const auto last = written.find_last_not_of(' ');
    if (!length.empty() && first != std::string_view::npos && written.substr(first, last - first + 1).find(' ') !=
                                                                   std::string_view::npos)
        length += " (the blanks of " + Quoted(written.substr(first, last - first + 1)) + " are dropped)";
    Add(reasons, length);
    return reasons;
}

// WAIT has a single field, so everything after the verb is its length.
std::vector<std::string> WaitProblems(const WaitReading& wait, std::string_view upper) {
    std::vector<std::string> reasons;
    if (!VerbProblems("WAIT", upper, wait.Rest, reasons)) return reasons;
    Add(reasons, NumberProblem("length", wait.Rest, wait.Hundredths, 1, LongestWait, "hundredths"));
    return reasons;
}

// The numbers mean something only when tone.Sounds is true, which callers check first; the same
// holds for Waiting and wait.Waits.
std::string Sounding(const ToneReading& tone) {
    return "sounds " + std::to_string(tone.Frequency.Value) + " Hz for " + Seconds(tone.Hundredths.Value);
}

std::string Waiting(const WaitReading& wait) { return "waits " + Seconds(wait.Hundredths.Value); }

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

}  // namespace

// The cases go from comment, to no verb found, to the verb stated, and last to effects the first
// word does not announce. A line can gather several reasons, such as a TONE that fails and a WAIT
// further on that still waits.
std::string LineProblem(const String255& line) {
    const String255 upperLine = UpperText(line);
    const std::string_view upper = upperLine.View();
    const ToneReading tone = ReadToneLine(line);
    const WaitReading wait = ReadWaitLine(line);
    std::vector<std::string> reasons;
    // Handled before the verbs because a comment that holds one can still play; a comment that
    // does neither yields the empty text.
    if (IsCommentLine(line)) {
        if (tone.Sounds) reasons.push_back("a comment that " + Sounding(tone) + ", as it holds TONE");
        if (wait.Waits) reasons.push_back(std::string(tone.Sounds ? "and " : "a comment that ") + Waiting(wait) +
                                          ", as it holds WAIT");
        return Joined(reasons);
    }
    if (!tone.VerbFound && !wait.VerbFound) return MisspeltVerbProblem(upper);
    const Verb stated = StatedVerb(upper);
    const bool doesSomething = tone.Sounds || wait.Waits;
    // Assigning rather than appending loses nothing: stated has one value, so at most one of these
    // two lines runs, and reasons is still empty.
    if (stated == Verb::Tone && !tone.Sounds) reasons = ToneProblems(tone, upper);
    if (stated == Verb::Wait && !wait.Waits) reasons = WaitProblems(wait, upper);
    // No verb at the start and no effect: a verb inside the text is reported only if it stands as
    // a word with a number after it, so that prose is left alone.
    if (stated == Verb::None && !doesSomething) {
        if (tone.VerbFound && VerbAsWordWithNumber(upper, "TONE")) reasons = ToneProblems(tone, upper);
        if (wait.VerbFound && VerbAsWordWithNumber(upper, "WAIT")) {
            const std::vector<std::string> more = WaitProblems(wait, upper);
            reasons.insert(reasons.end(), more.begin(), more.end());
        }
        // "TONES 440 10": the verb only inside the first word.
        if (reasons.empty()) return MisspeltVerbProblem(upper);
    }
    // Effects the first word does not announce. "It also" is used only when the stated TONE sounds
    // as well; otherwise the wait is all the line does.
    if (tone.Sounds && stated != Verb::Tone) reasons.push_back("it " + Sounding(tone) + ", as the line holds TONE");
    if (wait.Waits && stated != Verb::Wait)
        reasons.push_back(std::string(stated == Verb::Tone && tone.Sounds ? "it also " : "it ") + Waiting(wait) +
                          ", as the line holds WAIT");
    return Joined(reasons);
}

bool StartsWithVerb(const String255& line) {
    const String255 upperLine = UpperText(line);
    const std::string_view upper = upperLine.View();
    if (StatedVerb(upper) == Verb::None) return false;
    // The early return guarantees a character that is not blank, so the sum starts from a real
    // position. One verb's length serves for both, as they are equally long.
    const std::size_t afterVerb = upper.find_first_not_of(' ') + ToneVerb.size();
    return upper.find_first_not_of(' ', afterVerb) == std::string_view::npos || NumberFollows(upper, afterVerb);
}

// One line can both sound and wait, and then both count: a tone of 50 and a wait of 25 make 75. A
// verb without effect adds 0.
int64_t LineHundredths(const String255& line) {
    const ToneReading tone = ReadToneLine(line);
    const WaitReading wait = ReadWaitLine(line);
    return (tone.Sounds ? tone.Hundredths.Value : 0) + (wait.Waits ? wait.Hundredths.Value : 0);
}

MldResult<SongCheck> CheckSong(const std::string& songPath) {
    MldResult<SongCheck> result;
    MldResult<TextFile> opened = OpenSongFile(songPath);
    // Leaves before the loop when the song did not open, with the failure carried over into
    // result.
    if (result.Adopt(opened)) return result;
    TextFile& song = opened.Output;
    SongCheck& check = result.Output;
    int number = 0;
    while (!FileAtEnd(song)) {
        const String255 line = FileReadLine(song);
        ++number;
        // Counted for every line, with a finding or without, so the total is what the song plays
        // and not what its writer meant.
        check.PlayingHundredths += LineHundredths(line);
        std::string reason = LineProblem(line);
        if (!reason.empty()) check.Findings.push_back({number, line, std::move(reason)});
    }
    FileClose(song);
    return result;
}

std::string PlayingTimeText(int64_t hundredths) {
    const long long total = hundredths;
    // 365025 gives 1 hour, 60 % 60 = 0 minutes, 3650 % 60 = 50 seconds and 25 hundredths:
    // "1:00:50.25". Below an hour, 7545 gives "1:15.45".
    const long long hours = total / 360000, minutes = total / 6000 % 60, seconds = total / 100 % 60,
                    rest = total % 100;
    char text[48];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld", hours, minutes, seconds, rest);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", minutes, seconds, rest);
    return text;
}

// Backslashes are taken out and doubled here, apart from the conversion, so that a backslash of
// the song cannot be mistaken for the start of an \xNN escape.
std::string PrintableLine(const String255& line) {
    const auto escaped = [](uint8_t byte) {
        char text[8];
        std::snprintf(text, sizeof text, "\\x%02X", byte);
        return std::string(text);
    };
    std::string text;
    const std::string_view all = line.View();
    // The bound includes the size, so an empty line or one ending in a backslash passes through a
    // last empty piece. Without a further backslash, start becomes size + 1 and the loop ends.
    for (std::size_t start = 0; start <= all.size();) {
        const std::size_t backslash = std::min(all.find('\\', start), all.size());
        text += Cp437InLocale(all.substr(start, backslash - start), escaped);
        if (backslash < all.size()) text += "\\\\";
        start = backslash + 1;
    }
    return text;
}
