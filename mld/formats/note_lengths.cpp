#include "mld/formats/note_lengths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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
    FittedTune Fitted;        // its notes only when they are kept
    std::size_t NoteCount = 0;
    double TotalError = 0;    // of every boundary, beyond what is unheard
    double RoundingError = 0;
};

// One tempo's fitting under way: its lengths, and where the tune stands exactly and as written. A
// fitting that only weighs the tempo keeps no notes.
struct Fitting {
    std::vector<Length> Lengths;
    bool KeepsNotes;
    Attempt Made;
    double Exact = 0, Written = 0;

    // A boundary of the tune (where a note's sound or a silence ends) and where it is written.
    void Boundary(double exactAt, double writtenAt, const TuneEvent* event) {
        const double error = std::abs(exactAt - writtenAt);
        Made.TotalError += std::max(0.0, error - UnheardHundredths);
        Made.RoundingError += error;
        if (error > Made.Fitted.LargestErrorHundredths) {
            Made.Fitted.LargestErrorHundredths = error;
            Made.Fitted.LargestErrorAt = event;
        }
    }

    void Add(const std::vector<Length>& pieces, int key, double sounding, const TuneEvent* from) {
        for (const Length& piece : pieces) {
            if (KeepsNotes) Made.Fitted.Notes.push_back({key, piece.Written, sounding, from});
            Written += piece.Hundredths;
        }
        Made.NoteCount += pieces.size();
    }
};

// Where a note's sound ends in the tune, and where the silence after it ends (its sound's end
// when no silence follows).
struct NoteSpan {
    double SoundEnd = 0, End = 0;
    bool SilenceAfter = false;
};

// A note written with one articulation, then what is left of the silence after it as rests.
struct Choice {
    std::vector<Length> Sounding, Rest;
    double Articulation = 1, SoundEnd = 0, End = 0, Excess = 0, Error = 0;
};

using Try = std::pair<double, std::vector<Length>>;  // an articulation and the note's lengths

// Each articulation's lengths for the note: held, in as many lengths as it takes; or one length
// whose silent part falls in the silence after it, the one whose sounding part fits or the one the
// whole fits.
std::vector<Try> Tries(const std::vector<Length>& lengths, std::span<const double> soundings, double written,
                       const NoteSpan& span) {
    std::vector<Try> tries;
    for (const double sounding : soundings) {
        if (sounding >= 1) tries.push_back({sounding, Pieces(lengths, span.SoundEnd - written, true)});
        else if (span.SilenceAfter)
            for (const double whole : {(span.SoundEnd - written) / sounding, span.End - written})
                tries.push_back({sounding, {Closest(lengths, whole)}});
    }
    return tries;
}

// The try written from where the tune is written, the silence after it as rests, with its error;
// none when the note's silent part would run past the silence.
std::optional<Choice> LayOut(const std::vector<Length>& lengths, Try& tried, double written, const NoteSpan& span) {
    auto& [sounding, pieces] = tried;
    Choice choice;
    choice.Articulation = sounding;
    choice.Sounding = std::move(pieces);
    double at = written;
    for (const Length& piece : choice.Sounding) at += piece.Hundredths;
    choice.SoundEnd = at - (sounding < 1 ? choice.Sounding.back().Hundredths * (1 - sounding) : 0);
    if (sounding < 1 && at > span.End + UnheardHundredths) return std::nullopt;
    if (span.SilenceAfter) choice.Rest = Pieces(lengths, span.End - at, false);
    for (const Length& piece : choice.Rest) at += piece.Hundredths;
    choice.End = at;
    choice.Error = std::max(std::abs(choice.SoundEnd - span.SoundEnd), std::abs(choice.End - span.End));
    choice.Excess = std::max(0.0, choice.Error - UnheardHundredths);
    return choice;
}

// Errors none can hear count as none; then the fewest notes, then the smallest error.
bool Better(const Choice& choice, const Choice& best) {
    const auto count = [](const Choice& c) { return c.Sounding.size() + c.Rest.size(); };
    return choice.Excess < best.Excess - 1e-9 ||
           (choice.Excess <= best.Excess + 1e-9 &&
            (count(choice) < count(best) || (count(choice) == count(best) && choice.Error < best.Error - 1e-9)));
}

// The held articulation always lays out, so there is a choice.
Choice BestChoice(const std::vector<Length>& lengths, std::span<const double> soundings, double written,
                  const NoteSpan& span) {
    std::optional<Choice> best;
    for (Try& tried : Tries(lengths, soundings, written, span)) {
        std::optional<Choice> choice = LayOut(lengths, tried, written, span);
        if (choice && (!best || Better(*choice, *best))) best = std::move(choice);
    }
    return std::move(*best);
}

void FitSilence(Fitting& fitting, const TuneEvent& silence) {
    fitting.Exact += silence.Hundredths;
    fitting.Add(Pieces(fitting.Lengths, fitting.Exact - fitting.Written, false), -1, 1, &silence);
    fitting.Boundary(fitting.Exact, fitting.Written, &silence);
}

// A note with the silence after it (nullptr when none follows), fitted together so that the note's
// articulation may leave part of its length silent.
void FitNote(Fitting& fitting, const LengthStyle& style, const TuneEvent& note, double hundredths,
             const TuneEvent* silence) {
    NoteSpan span;
    span.SoundEnd = fitting.Exact + hundredths;
    span.End = span.SoundEnd + (silence != nullptr ? silence->Hundredths : 0);
    span.SilenceAfter = silence != nullptr;
    const Choice best = BestChoice(fitting.Lengths, style.Soundings, fitting.Written, span);
    fitting.Add(best.Sounding, KeyOfHz(note.Hz), best.Articulation, &note);
    fitting.Boundary(span.SoundEnd, best.SoundEnd, &note);
    fitting.Exact = span.SoundEnd;
    if (silence == nullptr) return;
    fitting.Add(best.Rest, -1, 1, silence);
    fitting.Boundary(span.End, fitting.Written, silence);
    fitting.Exact = span.End;
}

// A silence of one hundredth between two notes of one pitch is how a song writes a note struck
// again (song_line_writer): notes of a length are written apart anyway, so it is fitted as the end
// of the note before.
bool BeforeARepeat(std::span<const TuneEvent> events, std::size_t note) {
    return note + 2 < events.size() && events[note + 1].Hz == 0 && events[note + 1].Hundredths == 1.0 &&
           events[note + 2].Hz == events[note].Hz;
}

Attempt FitAt(std::span<const TuneEvent> events, const LengthStyle& style, int tempo, bool keepNotes) {
    Fitting fitting{LengthsAt(tempo, style.Divisors), keepNotes, {}, 0, 0};
    fitting.Made.Fitted.Tempo = tempo;
    if (keepNotes) fitting.Made.Fitted.Notes.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].Hz == 0) {
            FitSilence(fitting, events[i]);
            continue;
        }
        if (BeforeARepeat(events, i)) {
            FitNote(fitting, style, events[i], events[i].Hundredths + events[i + 1].Hundredths, nullptr);
            ++i;
            continue;
        }
        const bool silenceAfter = i + 1 < events.size() && events[i + 1].Hz == 0;
        FitNote(fitting, style, events[i], events[i].Hundredths, silenceAfter ? &events[i + 1] : nullptr);
        if (silenceAfter) ++i;
    }
    return std::move(fitting.Made);
}

// What decides between tempos: the smallest total error; between equals (within a hundredth of a
// millisecond) the fewest notes, then the smallest rounding, then the tempo nearest the usual one.
struct Score {
    double TotalError = 0, RoundingError = 0;
    std::size_t Notes = 0;
    int Tempo = UsualTempo;

    void Add(const Attempt& attempt) {
        TotalError += attempt.TotalError;
        RoundingError += attempt.RoundingError;
        Notes += attempt.NoteCount;
    }
};

Score ScoreOf(const Attempt& attempt) {
    Score score{0, 0, 0, attempt.Fitted.Tempo};
    score.Add(attempt);
    return score;
}

bool BetterScore(const Score& a, const Score& b) {
    const auto same = [](double x, double y) { return std::abs(x - y) < 1e-3; };
    if (!same(a.TotalError, b.TotalError)) return a.TotalError < b.TotalError;
    if (a.Notes != b.Notes) return a.Notes < b.Notes;
    if (!same(a.RoundingError, b.RoundingError)) return a.RoundingError < b.RoundingError;
    return std::abs(a.Tempo - UsualTempo) < std::abs(b.Tempo - UsualTempo);
}

// A tune longer than this is not fitted at every tempo (tempos times its length): every tempo is
// scored on pieces of it spread over its length, and only the best few are fitted to all of it.
constexpr std::size_t SampledEvents = 4096, SamplePieces = 16;
constexpr std::size_t TemposFittedWhole = 8;

// The tempos of the best scores on the sample, best first.
std::vector<int> TemposWorthFitting(std::span<const TuneEvent> events, const LengthStyle& style) {
    const std::size_t pieceLength = SampledEvents / SamplePieces;
    std::vector<Score> scores;
    for (int tempo = style.LowestTempo; tempo <= style.HighestTempo; ++tempo) {
        Score score{0, 0, 0, tempo};
        for (std::size_t piece = 0; piece < SamplePieces; ++piece) {
            const std::size_t start = piece * (events.size() - pieceLength) / (SamplePieces - 1);
            score.Add(FitAt(events.subspan(start, pieceLength), style, tempo, false));
        }
        scores.push_back(score);
    }
    std::vector<int> tempos;
    while (tempos.size() < TemposFittedWhole && !scores.empty()) {
        auto best = scores.begin();
        for (auto score = scores.begin(); score != scores.end(); ++score)
            if (BetterScore(*score, *best)) best = score;
        tempos.push_back(best->Tempo);
        scores.erase(best);
    }
    return tempos;
}

}  // namespace

int KeyOfHz(double hz) { return static_cast<int>(std::lround(69 + 12 * std::log2(hz / 440.0))); }

FittedTune FitNoteLengths(const Tune& tune, const LengthStyle& style) {
    std::vector<int> tempos;
    if (tune.Events.size() > SampledEvents) {
        tempos = TemposWorthFitting(tune.Events, style);
    } else {
        for (int tempo = style.LowestTempo; tempo <= style.HighestTempo; ++tempo) tempos.push_back(tempo);
    }
    // Weighed without their notes, which only the best tempo's fitting keeps.
    std::optional<Score> best;
    for (const int tempo : tempos) {
        const Score score = ScoreOf(FitAt(tune.Events, style, tempo, false));
        if (!best || BetterScore(score, *best)) best = score;
    }
    return FitAt(tune.Events, style, best->Tempo, true).Fitted;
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
    // To a hundredth of a millisecond, as it is: 5.13 is not 5.
    char milliseconds[32];
    std::snprintf(milliseconds, sizeof milliseconds, "%.2f", fitted.LargestErrorHundredths * 10);
    std::string shown = milliseconds;
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') shown.pop_back();
    return std::to_string(fitted.LargestErrorAt->Line) + ": warning: the lengths cannot all be written within 5 ms; "
           "the largest error is " + shown + " ms";
}
