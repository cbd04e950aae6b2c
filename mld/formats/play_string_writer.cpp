/*
 * Writes a tune as PLAY commands in two steps: its notes are first fitted to a tempo and note
 * lengths, then the fitted notes are walked once and each is added as text. A PlayState, the type
 * the reader uses, follows what a reader would hold at that point of the text, so octave and
 * articulation commands appear only where they change something. The one-line form is the same
 * text with a line end.
 */
#include "mld/formats/play_string_writer.h"

#include "mld/formats/note_lengths.h"
#include "mld/formats/play_string_reader.h"

namespace {

constexpr int PlayDivisors[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
                                44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64};
// Legato (ML), normal (MN) and staccato (MS), as the reader plays them.
constexpr double PlaySoundings[] = {1.0, 7.0 / 8.0, 3.0 / 4.0};
constexpr int LowestKey = 24;  // O0 C

std::string Articulation(double sounding) { return sounding == 1.0 ? "ML" : sounding == 0.75 ? "MS" : "MN"; }

}  // namespace

MldResult<PlayCommands> PlayCommandsOf(const Tune& tune) {
    MldResult<PlayCommands> written;
    // The tempo limits and the divisors 1 to 64 are those the reader accepts after T and L.
    const FittedTune fitted = FitNoteLengths(tune, {32, 255, PlayDivisors, PlaySoundings});
    if (const std::string warning = LargestErrorWarning(fitted); !warning.empty()) written.Warn(warning);
    PlayCommands& commands = written.Output;
    const auto add = [&commands](const std::string& command) {
        commands.Text += command;
        commands.Ends.push_back(commands.Text.size());
    };
    PlayState state;
    add("T" + std::to_string(fitted.Tempo));
    state.Length = MostUsed(fitted, DivisorOf, PlayDefaultLength);
    add("L" + std::to_string(state.Length));
    for (const WrittenNote& note : fitted.Notes) {
        std::string length = note.Length.Divisor == state.Length ? "" : std::to_string(note.Length.Divisor);
        if (note.Length.Dotted) length += ".";
        // The reader's P has no default length, so a rest carries its number even when it equals
        // the one L set.
        if (note.Key < 0) {
            add("P" + std::to_string(note.Length.Divisor) + (note.Length.Dotted ? "." : ""));
            continue;
        }
        if (note.Sounding != state.Sounding) {
            state.Sounding = note.Sounding;
            add(Articulation(note.Sounding));
        }
        // Key 69 is 45 above the lowest: octave 45 / 12 = 3, and the reader's sum for O3 A comes
        // to 0 semitones from A440.
        const int fromLowest = std::max(note.Key - LowestKey, 0);
        if (fromLowest / 12 != state.Octave) {
            state.Octave = fromLowest / 12;
            add("O" + std::to_string(state.Octave));
        }
        add(NoteNameInOctave(fromLowest) + length);
    }
    return written;
}

MldResult<std::string> WritePlayTune(const Tune& tune) {
    MldResult<std::string> written;
    MldResult<PlayCommands> commands = PlayCommandsOf(tune);
    written.Adopt(commands);
    written.Output = std::move(commands.Output.Text) + "\n";
    return written;
}
