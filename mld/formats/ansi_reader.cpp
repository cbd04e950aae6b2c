/*
 * Cuts music strings out of a larger run of bytes and joins what they play into one tune.
 * NextStringStart finds where a string's commands open; ReadAnsiTunes ends it at SO, ESC, CR, LF
 * or the input's end and hands that span to ReadPlayCommands. PLAY state is carried from one
 * accepted string to the next.
 */
#include "mld/formats/ansi_reader.h"

#include "mld/formats/play_string_reader.h"
#include "mld/formats/tune_text.h"

namespace {

constexpr char ShiftOut = '\x0e';

// Where the next string opens at or after from: its first command, or npos.
std::size_t NextStringStart(std::string_view input, std::size_t from) {
    for (;;) {
        const std::size_t escapeAt = input.find("\x1b[", from);
        if (escapeAt == std::string_view::npos || escapeAt + 2 >= input.size()) return std::string_view::npos;
        const std::size_t letter = escapeAt + 2;
        // Searching on from here keeps the loop moving past an escape that opens no string, such
        // as a colour sequence.
        from = letter;
        if (input[letter] == '|') return letter + 1;
        if (input[letter] != 'M' && input[letter] != 'N') continue;
        // "ESC [ MF" is PLAY's MF; any other M or N only opens the string.
        const char next = letter + 1 < input.size() ? input[letter + 1] : '\0';
        // For ESC [ MFC the M is returned, so PLAY reads MF and then C; for ESC [ MT120 the string
        // starts at the T.
        const bool playsM = input[letter] == 'M' && std::string_view("FBNLS").find(next) != std::string_view::npos;
        return playsM ? letter : letter + 1;
    }
}

}  // namespace

bool RecognisesAnsi(std::string_view input) {
    return input.find("\x1b[M") != std::string_view::npos || input.find("\x1b[N") != std::string_view::npos ||
           input.find("\x1b[|") != std::string_view::npos;
}

std::vector<TuneRead> ReadAnsiTunes(std::string_view input, const TuneChoice&) {
    TuneRead read;
    PlayState state;
    std::size_t from = 0;
    int strings = 0;
    for (;;) {
        const std::size_t start = NextStringStart(input, from);
        if (start == std::string_view::npos) break;
        std::size_t end = input.find_first_of(std::string_view("\x0e\x1b\r\n", 4), start);
        if (end == std::string_view::npos) end = input.size();
        // Only SO is stepped over: an ESC that ended this string may open the next one and must be
        // found again.
        from = end < input.size() && input[end] == ShiftOut ? end + 1 : end;
        ++strings;
        // Columns of the whole input are byte offsets from 1.
        TuneText text{input, start, end, 0};
        // Reading into a copy means a string that fails leaves neither its state changes nor its
        // notes behind.
        PlayState after = state;
        Tune played;
        TuneError error;
        if (!ReadPlayCommands(text, after, played, error)) {
            read.Warnings.push_back({0, 0, "a music string that is not PLAY, left out: " + error.Message,
                                     static_cast<long>(error.Column - 1), "music strings that are not PLAY left out"});
            continue;
        }
        state = after;
        for (TuneEvent& event : played.Events) {
            event.ByteOffset = event.Column - 1;
            event.Line = event.Column = 0;
            read.Found.Events.push_back(std::move(event));
        }
    }
    if (read.Found.Events.empty())
        read.Error = TuneError{
            0, 0, strings == 0 ? "no music string (ESC [ |, M or N) in the input" : "the music strings hold no notes"};
    return {read};
}
