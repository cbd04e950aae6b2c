#include "klavir/held_keys.h"

#include <algorithm>

#include "klavir/song_recorder.h"

namespace {

// A key that comes again continues its note: by its make code when its release is reported (a
// repeat may carry another character, as Shift went down meanwhile), else by its character.
bool SameKey(const HeldKey& held, const HeldKey& key) {
    if (held.MakeCode != key.MakeCode) return false;
    return held.ReleaseFollows || held.Key == key.Key;
}

void StartRepeats(HeldKeys& held, int64_t nowMicros) {
    held.Arrivals = 1;
    held.LastArrivalMicros = nowMicros;
    held.LongestRepeatMicros = 0;
    held.RepeatsEndMicros = nowMicros + RecordedNoteMicros;
}

// The first arrival after the press comes after the terminal's repeat delay, not its interval:
// the interval is measured from the second on. The note lasts one interval after the last, with
// another for a margin, as a link may bunch repeats.
void ContinueRepeats(HeldKeys& held, int64_t nowMicros) {
    ++held.Arrivals;
    if (held.Arrivals >= 3)
        held.LongestRepeatMicros = std::max(held.LongestRepeatMicros, nowMicros - held.LastArrivalMicros);
    held.LastArrivalMicros = nowMicros;
    const int64_t lasting =
        held.Arrivals >= 3 ? std::min(held.LongestRepeatMicros * 2, RecordedNoteMicros) : RecordedNoteMicros;
    held.RepeatsEndMicros = nowMicros + lasting;
}

}  // namespace

void PressHeldKey(HeldKeys& held, const HeldKey& key, int64_t nowMicros) {
    held.LastEventMicros = nowMicros;
    const auto found =
        std::find_if(held.Keys.begin(), held.Keys.end(), [&](const HeldKey& k) { return SameKey(k, key); });
    if (found != held.Keys.end()) {
        // A repeat, or a terminal's press again of a key it holds down.
        if (!found->ReleaseFollows) ContinueRepeats(held, nowMicros);
        return;
    }
    std::erase_if(held.Keys, [](const HeldKey& k) { return !k.ReleaseFollows; });
    HeldKey pressed = key;
    pressed.Press = ++held.Presses;
    held.Keys.push_back(pressed);
    if (!pressed.ReleaseFollows) StartRepeats(held, nowMicros);
}

void ReleaseHeldKey(HeldKeys& held, uint8_t makeCode, int64_t nowMicros) {
    held.LastEventMicros = nowMicros;
    std::erase_if(held.Keys, [&](const HeldKey& k) { return k.ReleaseFollows && k.MakeCode == makeCode; });
}

void NoteOtherKeyEvent(HeldKeys& held, int64_t nowMicros) { held.LastEventMicros = nowMicros; }

void ForgetHeldKeys(HeldKeys& held) { held.Keys.clear(); }

int64_t HeldKeysDeadline(const HeldKeys& held) {
    if (held.Keys.empty()) return -1;
    const int64_t forgotten = held.LastEventMicros + HeldKeyForgottenMicros;
    return held.Keys.back().ReleaseFollows ? forgotten : std::min(forgotten, held.RepeatsEndMicros);
}

void ReachHeldKeysDeadline(HeldKeys& held, int64_t nowMicros) {
    if (held.Keys.empty()) return;
    if (nowMicros >= held.LastEventMicros + HeldKeyForgottenMicros) {
        ForgetHeldKeys(held);
    } else if (!held.Keys.back().ReleaseFollows && nowMicros >= held.RepeatsEndMicros) {
        held.Keys.pop_back();
    }
}

const HeldKey* SoundingKey(const HeldKeys& held) { return held.Keys.empty() ? nullptr : &held.Keys.back(); }
