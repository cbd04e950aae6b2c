#include "mld/formats/ton_writer.h"

#include <cctype>
#include <cmath>
#include <vector>

#include "mld/formats/note_lengths.h"
#include "mld/formats/whole_units.h"

namespace {

constexpr double HundredthsPerMs = 0.1;
constexpr int HighestOctave = 9;

// A note letter, upper case for a sharp, and the octave digit; the frequency outside octaves 0 to 9.
std::string ToneWord(double hz) {
    const int key = KeyOfHz(hz);
    const int octave = key / 12 - 1;
    if (key < 12 || octave > HighestOctave) return std::to_string(std::lround(hz));
    const std::string name = NoteNameInOctave(key);
    const char letter = name.size() > 1 ? name[0] : static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    return std::string(1, letter) + std::to_string(octave);
}

}  // namespace

MldResult<std::string> WriteTonTune(const Tune& tune) {
    MldResult<std::string> written;
    const std::vector<WholeEvent> events = WholeUnits(tune, HundredthsPerMs);
    const int64_t unit = std::max<int64_t>(CommonUnits(events), 1);
    std::string& text = written.Output;
    text = ":";
    if (!tune.Name.empty()) text += " ";
    for (const char c : tune.Name) text += static_cast<unsigned char>(c) < 32 || c == 127 ? ' ' : c;
    // The format's C is 523.50 Hz at first, a little above A4 = 440 Hz.
    text += "\nTime " + std::to_string(unit) + "\nPitch 523.25\n";
    for (const WholeEvent& event : events)
        text += (event.Hz == 0 ? std::string("Rest") : ToneWord(event.Hz)) + " " + std::to_string(event.Units / unit) + "\n";
    return written;
}
