#include "song/song_interpreter.h"

#include "platform/hardware/console.h"
#include "platform/hardware/keyboard.h"
#include "platform/hardware/speaker.h"
#include "text/string_helpers.h"

InterpreterState Interpreter;

namespace {

constexpr char Blank = ' ';
// A line's fields begin past the verb's place at the start, wherever the verb was found.
constexpr std::size_t VerbLength = 4;
static_assert(ToneVerb.size() == VerbLength && WaitVerb.size() == VerbLength);

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The rest of a line after its verb: from the 5th character, leading blanks removed.
std::string_view RestAfterVerb(const String255& line) {
    std::string_view rest = line.View();
    rest.remove_prefix(rest.size() < VerbLength ? rest.size() : VerbLength);
    while (!rest.empty() && rest.front() == Blank) rest.remove_prefix(1);
    return rest;
}

bool InRange(const SongNumber& number, int16_t low, int16_t high) {
    return !number.OutOfRange && number.Value >= low && number.Value <= high;
}

void AbortPlaying() {
    StopTone();
    WriteText("Chat file player aborted.");
    WriteNewLine();
    Interpreter.PlayAborted = true;
}

void WriteDotAndCheckKeys() {
    WriteText(".");
    // The key is left where it is: whoever reads keys next acts on it.
    if (KeyWaiting()) AbortPlaying();
}

// The sound or the pause of a line, when it makes one, with its dot.
void DoToneLine(const String255& line) {
    if (SoundTone(ReadToneLine(line))) WriteDotAndCheckKeys();
}

void DoWaitLine(const String255& line) {
    if (KeepWait(ReadWaitLine(line))) WriteDotAndCheckKeys();
}

}  // namespace

SongNumber ParseNumber(std::string_view text) {
    // Reading up to the first character that cannot continue the number gives the same value as
    // reading the whole text and, failing that, the part before that character.
    std::size_t at = 0;
    while (at < text.size() && text[at] == Blank) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int base = 10;
    if (at < text.size() && text[at] == '$') {
        base = 16;
        ++at;
    }
    int64_t magnitude = 0;
    int digits = 0;
    for (; at < text.size(); ++at) {
        const int digit = HexDigit(text[at]);
        if (digit < 0 || digit >= base) break;
        // Far past 16 bits already; stop growing so nothing overflows.
        if (magnitude <= 1'000'000) magnitude = magnitude * base + digit;
        ++digits;
    }
    SongNumber number;
    if (digits == 0) return number;
    number.Readable = true;
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < INT16_MIN || value > INT16_MAX) {
        number.OutOfRange = true;
        return number;
    }
    number.Value = static_cast<int16_t>(value);
    return number;
}

bool IsCommentLine(const String255& line) { return !line.Empty() && line.At(1) == CommentMark; }

ToneReading ReadToneLine(const String255& line) {
    ToneReading tone;
    tone.VerbFound = UpperText(line).Contains(ToneVerb);
    if (!tone.VerbFound) return tone;
    tone.Rest = RestAfterVerb(line);
    const std::string_view rest = tone.Rest;
    const auto blank = rest.find(Blank);
    if (blank != std::string_view::npos) {
        tone.FrequencyField = rest.substr(0, blank);
        for (const char c : rest.substr(blank))
            if (c != Blank) tone.DurationField += c;
    } else {
        tone.DurationField = rest;
    }
    tone.Frequency = ParseNumber(tone.FrequencyField);
    tone.Hundredths = ParseNumber(tone.DurationField);
    tone.Sounds = InRange(tone.Frequency, LowestToneHz, HighestToneHz) && InRange(tone.Hundredths, 1, LongestTone);
    return tone;
}

WaitReading ReadWaitLine(const String255& line) {
    WaitReading wait;
    wait.VerbFound = UpperText(line).Contains(WaitVerb);
    if (!wait.VerbFound) return wait;
    wait.Rest = RestAfterVerb(line);
    wait.Hundredths = ParseNumber(wait.Rest);
    wait.Waits = InRange(wait.Hundredths, 1, LongestWait);
    return wait;
}

bool SoundTone(const ToneReading& tone) {
    if (!tone.Sounds) return false;
    StartTone(static_cast<uint16_t>(tone.Frequency.Value));
    DelayMs(static_cast<uint32_t>(tone.Hundredths.Value) * 10);
    StopTone();
    return true;
}

bool KeepWait(const WaitReading& wait) {
    if (!wait.Waits) return false;
    DelayMs(static_cast<uint32_t>(wait.Hundredths.Value) * 10);
    return true;
}

void PlaySongLines(TextFile& song) {
    Interpreter.PlayAborted = false;
    while (!FileAtEnd(song) && !Interpreter.PlayAborted) {
        Interpreter.CurrentLine = FileReadLine(song);
        const String255& line = Interpreter.CurrentLine;
        if (IsCommentLine(line)) {
            WriteNewLine();
            Say(Colour::White, line.View().substr(1));
            WriteNewLine();
            SetTextColor(Colour::Yellow);
            if (Interpreter.CommentReached) Interpreter.CommentReached(line.View().substr(1));
        }
        const String255 upper = UpperText(line);
        if (upper.Contains(ToneVerb)) DoToneLine(line);
        // Looked at even after the TONE above aborted: the flag counts only before the next line.
        if (upper.Contains(WaitVerb)) DoWaitLine(line);
    }
    FileClose(song);
}
