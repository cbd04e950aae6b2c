/*
 * Writes a tune as one ring-tone line. The notes are fitted first, since the defaults at the head
 * of the line are the duration and octave that most of them share; a note then carries only what
 * differs from these.
 */
#include "mld/formats/rtttl_writer.h"

#include <cctype>

#include "mld/formats/note_lengths.h"

namespace {

constexpr int RtttlDivisors[] = {1, 2, 4, 8, 16, 32, 64};
constexpr double FullLength[] = {1.0};  // every note sounds its whole length
constexpr std::size_t LongestName = 10;

int OctaveOf(int key) { return std::max(key - 12, 0) / 12; }

}  // namespace

MldResult<std::string> WriteRtttlTune(const Tune& tune) {
    MldResult<std::string> written;
    // The tempo limits and the divisors are the ones the ring-tone reader accepts.
    const FittedTune fitted = FitNoteLengths(tune, {1, 900, RtttlDivisors, FullLength});
    if (const std::string warning = LargestErrorWarning(fitted); !warning.empty()) written.Warn(warning);
    // Rests give -1 and so have no vote on the octave; 5 stands when there is no note at all.
    const int octave =
        MostUsed(fitted, [](const WrittenNote& note) { return note.Key < 0 ? -1 : OctaveOf(note.Key); }, 5);
    const int duration = MostUsed(fitted, DivisorOf, 4);
    std::string& text = written.Output;
    // The output is still empty here, so its size is the length of the name so far. Dropping all
    // but letters and digits also keeps a colon in the name from ending it early.
    for (const char c : tune.Name)
        if (std::isalnum(static_cast<unsigned char>(c)) && text.size() < LongestName) text += c;
    text += ":d=" + std::to_string(duration) + ",o=" + std::to_string(octave) + ",b=" + std::to_string(fitted.Tempo) +
            ":";
    bool first = true;
    for (const WrittenNote& note : fitted.Notes) {
        if (!first) text += ",";
        first = false;
        if (note.Length.Divisor != duration) text += std::to_string(note.Length.Divisor);
        if (note.Key < 0) {
            text += "p";
        } else {
            const int key = std::max(note.Key - 12, 0);
            for (const char c : NoteNameInOctave(key))
                text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (OctaveOf(note.Key) != octave) text += std::to_string(OctaveOf(note.Key));
        }
        if (note.Length.Dotted) text += ".";
    }
    text += "\n";
    return written;
}
