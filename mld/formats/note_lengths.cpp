#include "mld/formats/note_lengths.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace {

constexpr int UsualTempo = 120;
// An error within this is no error: the song's own lengths are rounded to hundredths.
constexpr double UnheardHundredths = 0.5 + 1e-6;

// Beyond this many notes in a row for one event the tempo is not worth having.
constexpr int MostPiecesPerEvent = 400;

struct Length {
    double Hundredths;
    WrittenLength Written;
};

// Every length at the tempo, shortest first.
std::vector<Length> LengthsAt(int tempo, std::span<const int> divisors) {
    std::vector<Length> lengths;
    for (const int divisor : divisors) {
        const double plain = 24000.0 / (static_cast<double>(tempo) * divisor);
        lengths.push_back({plain, {divisor, false}});
        lengths.push_back({plain * 1.5, {divisor, true}});
    }
    std::sort(lengths.begin(), lengths.end(),
              [](const Length& a, const Length& b) { return a.Hundredths < b.Hundredths; });
    // A dotted length that a plain one equals is written plain.
    const auto same = [](const Length& a, const Length& b) { return std::abs(a.Hundredths - b.Hundredths) < 1e-6; };
    std::vector<Length> distinct;
    for (const Length& length : lengths) {
        if (!distinct.empty() && same(distinct.back(), length)) {
            if (distinct.back().Written.Dotted) distinct.back() = length;
            continue;
        }
        distinct.push_back(length);
    }
    return distinct;
}

// The length closest to target.
const Length& Closest(const std::vector<Length>& lengths, double target) {
    auto above = std::lower_bound(lengths.begin(), lengths.end(), target,
                                  [](const Length& length, double value) { return length.Hundredths < value; });
    if (above == lengths.end()) return lengths.back();
    if (above == lengths.begin()) return *above;
    const auto below = std::prev(above);
    return target - below->Hundredths <= above->Hundredths - target ? *below : *above;
}

// Lengths in a row that add up closest to target: one length when one comes within what is
// unheard, otherwise the longest that fits and then what is left.
// A note is never left out: it gets one length at the least.
std::vector<Length> Pieces(const std::vector<Length>& lengths, double target, bool atLeastOne) {
    std::vector<Length> pieces;
    double left = target;
    while ((left > lengths.front().Hundredths / 2 || (atLeastOne && pieces.empty())) &&
           static_cast<int>(pieces.size()) < MostPiecesPerEvent) {
        const Length& closest = Closest(lengths, left);
        const auto fits = std::upper_bound(lengths.begin(), lengths.end(), left,
                                           [](double value, const Length& length) { return value < length.Hundredths; });
        if (std::abs(left - closest.Hundredths) <= UnheardHundredths || fits == lengths.begin()) {
            pieces.push_back(closest);
            break;
        }
        pieces.push_back(*std::prev(fits));
        left -= pieces.back().Hundredths;
    }
    return pieces;
}

struct Attempt {
    FittedTune Fitted;
    double TotalError = 0;   // of every boundary, beyond what is unheard
    double RoundingError = 0;
};

Attempt FitAt(const Tune& tune, const LengthStyle& style, int tempo) {
    Attempt attempt;
    FittedTune& fitted = attempt.Fitted;
    fitted.Tempo = tempo;
    const std::vector<Length> lengths = LengthsAt(tempo, style.Divisors);
    double exact = 0, written = 0;
    auto boundary = [&](double exactAt, double writtenAt, const TuneEvent* event) {
        const double error = std::abs(exactAt - writtenAt);
        attempt.TotalError += std::max(0.0, error - UnheardHundredths);
        attempt.RoundingError += error;
        if (error > fitted.LargestErrorHundredths) {
            fitted.LargestErrorHundredths = error;
            fitted.LargestErrorAt = event;
        }
    };
    auto add = [&](const std::vector<Length>& pieces, int key, double sounding, const TuneEvent* from) {
        for (const Length& piece : pieces) {
            fitted.Notes.push_back({key, piece.Written, sounding, from});
            written += piece.Hundredths;
        }
    };
    const std::vector<TuneEvent>& events = tune.Events;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const TuneEvent& event = events[i];
        if (event.Hz == 0) {
            exact += event.Hundredths;
            add(Pieces(lengths, exact - written, false), -1, 1, &event);
            boundary(exact, written, &event);
            continue;
        }
        const int key = KeyOfHz(event.Hz);
        const bool silenceAfter = i + 1 < events.size() && events[i + 1].Hz == 0;
        const double soundEnd = exact + event.Hundredths;
        const double end = soundEnd + (silenceAfter ? events[i + 1].Hundredths : 0);
        // Each articulation: the note (held, in as many lengths as it takes; or one length whose
        // silent part falls in the silence after it), then what is left of that silence as rests.
        struct Choice {
            std::vector<Length> Sounding, Rest;
            double Articulation = 1, SoundEnd = 0, End = 0, Excess = 0, Error = 0;
        };
        std::optional<Choice> best;
        std::vector<std::pair<double, std::vector<Length>>> tries;
        for (const double sounding : style.Soundings) {
            if (sounding >= 1) tries.push_back({sounding, Pieces(lengths, soundEnd - written, true)});
            else if (silenceAfter)  // the length whose sounding part fits, or the one the whole fits
                for (const double whole : {(soundEnd - written) / sounding, end - written})
                    tries.push_back({sounding, {Closest(lengths, whole)}});
        }
        for (auto& [sounding, pieces] : tries) {
            Choice choice;
            choice.Articulation = sounding;
            choice.Sounding = std::move(pieces);
            double at = written;
            for (const Length& piece : choice.Sounding) at += piece.Hundredths;
            choice.SoundEnd = at - (sounding < 1 ? choice.Sounding.back().Hundredths * (1 - sounding) : 0);
            if (sounding < 1 && at > end + UnheardHundredths) continue;
            if (silenceAfter) choice.Rest = Pieces(lengths, end - at, false);
            for (const Length& piece : choice.Rest) at += piece.Hundredths;
            choice.End = at;
            choice.Error = std::max(std::abs(choice.SoundEnd - soundEnd), std::abs(choice.End - end));
            choice.Excess = std::max(0.0, choice.Error - UnheardHundredths);
            // Errors none can hear count as none; then the fewest notes, then the smallest error.
            const auto count = [](const Choice& c) { return c.Sounding.size() + c.Rest.size(); };
            if (!best || choice.Excess < best->Excess - 1e-9 ||
                (choice.Excess <= best->Excess + 1e-9 &&
                 (count(choice) < count(*best) || (count(choice) == count(*best) && choice.Error < best->Error - 1e-9))))
                best = std::move(choice);
        }
        add(best->Sounding, key, best->Articulation, &event);
        boundary(soundEnd, best->SoundEnd, &event);
        exact = soundEnd;
        if (silenceAfter) {
            add(best->Rest, -1, 1, &events[i + 1]);
            boundary(end, written, &events[i + 1]);
            exact = end;
            ++i;
        }
    }
    return attempt;
}

}  // namespace

int KeyOfHz(double hz) { return static_cast<int>(std::lround(69 + 12 * std::log2(hz / 440.0))); }

FittedTune FitNoteLengths(const Tune& tune, const LengthStyle& style) {
    Attempt best;
    bool found = false;
    for (int tempo = style.LowestTempo; tempo <= style.HighestTempo; ++tempo) {
        Attempt attempt = FitAt(tune, style, tempo);
        // The smallest total error; between equals (within a hundredth of a millisecond) the fewest
        // notes, then the smallest rounding, then the tempo nearest the usual one.
        const auto same = [](double a, double b) { return std::abs(a - b) < 1e-3; };
        const std::size_t notes = attempt.Fitted.Notes.size(), bestNotes = best.Fitted.Notes.size();
        const bool better =
            !found || attempt.TotalError < best.TotalError - 1e-3 ||
            (same(attempt.TotalError, best.TotalError) &&
             (notes < bestNotes ||
              (notes == bestNotes && (attempt.RoundingError < best.RoundingError - 1e-3 ||
                                      (same(attempt.RoundingError, best.RoundingError) &&
                                       std::abs(tempo - UsualTempo) < std::abs(best.Fitted.Tempo - UsualTempo))))));
        if (better) {
            best = std::move(attempt);
            found = true;
        }
    }
    return best.Fitted;
}

int MostUsed(const FittedTune& fitted, int (*valueOf)(const WrittenNote& note), int none) {
    std::map<int, int> uses;
    for (const WrittenNote& note : fitted.Notes)
        if (const int value = valueOf(note); value >= 0) ++uses[value];
    int most = none, count = 0;
    for (const auto& [value, used] : uses)
        if (used > count) {
            most = value;
            count = used;
        }
    return most;
}

std::string LargestErrorWarning(const FittedTune& fitted) {
    if (fitted.LargestErrorHundredths <= 0.5 || fitted.LargestErrorAt == nullptr) return "";
    return std::to_string(fitted.LargestErrorAt->Line) + ": warning: the lengths cannot all be written within 5 ms; "
           "the largest error is " + std::to_string(std::lround(fitted.LargestErrorHundredths * 10)) + " ms";
}
