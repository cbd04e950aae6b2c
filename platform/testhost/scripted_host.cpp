/*
 * Keeps scheduled input in a queue ordered by time and moves events to the arrived queue once the
 * virtual clock reaches them. Sleeping and waiting push that clock forward, never back, and the
 * program then takes arrived events in order. Run binds the machine to this host; ending the
 * program unwinds back to it as an exception carrying the exit code. Screen queries read video
 * memory directly, so they need nothing from Present.
 */
#include "platform/testhost/scripted_host.h"

#include <algorithm>

#include "platform/dos/dos_services.h"
#include "platform/hardware/machine.h"
#include "platform/hardware/power_on.h"
#include "platform/hardware/scan_codes.h"
#include "platform/hardware/video.h"

namespace {

// Not derived from std::exception, so a program's handler for that type lets it pass through to
// Run; a catch-all would swallow it.
struct ProgramExit {
    int Code;
};

// Both count from 1, and a cell is two bytes, character then attribute: with 80 columns, column 3
// of row 2 starts at byte (80 + 2) * 2 = 164.
const uint8_t* CellOf(int column, int row) {
    return VideoMemory(ColourSegment) + ((row - 1) * ScreenColumns + (column - 1)) * 2;
}

}  // namespace

void ScriptedHost::Schedule(int64_t ms, const InputEvent& event) {
    const Timed timed{ms * 1000, event};
    // The upper bound puts an event after those of the same time, so TypeAt's characters, all at
    // one time, arrive in the order of the text.
    const auto at = std::upper_bound(Scheduled.begin(), Scheduled.end(), timed.AtMicros,
                                     [](int64_t t, const Timed& other) { return t < other.AtMicros; });
    Scheduled.insert(at, timed);
    LastScheduledMs = std::max(LastScheduledMs, ms);
}

void ScriptedHost::KeyAt(int64_t ms, uint8_t character, uint8_t scanCode) {
    Schedule(ms, InputEvent::Key(character, scanCode));
}

void ScriptedHost::TypeAt(int64_t ms, std::string_view text) {
    for (const char c : text) {
        const auto character = static_cast<uint8_t>(c);
        KeyAt(ms, character, ScanCodeOfCharacter(character));
    }
}

void ScriptedHost::ExtendedKeyAt(int64_t ms, uint8_t scanCode) { KeyAt(ms, 0, scanCode); }
void ScriptedHost::MoveAt(int64_t ms, int right, int down) {
    Schedule(ms, InputEvent::Move(static_cast<int16_t>(right), static_cast<int16_t>(down)));
}
void ScriptedHost::ButtonAt(int64_t ms, uint8_t button, bool pressed) {
    Schedule(ms, InputEvent::Press(button, pressed));
}
void ScriptedHost::WheelAt(int64_t ms, int notches) {
    Schedule(ms, InputEvent::Wheel(static_cast<int8_t>(notches)));
}

void ScriptedHost::EventAt(int64_t ms, const InputEvent& event) { Schedule(ms, event); }

void ScriptedHost::Type(std::string_view text, int64_t stepMs) {
    // The first key comes one step after the last scheduled time: after 100 ms with a step of 10,
    // "ab" lands at 110 and 120.
    int64_t at = LastScheduledMs;
    for (const char c : text) {
        at += stepMs;
        TypeAt(at, std::string_view(&c, 1));
    }
}

// A test's machine must not point at the host of a test that has ended.
ScriptedHost::~ScriptedHost() { DetachHost(*this); }

int ScriptedHost::Run(const std::function<void()>& program) {
    StartMachine(*this);
    ResetDosServices();
    try {
        program();
    } catch (const ProgramExit& exit) {
        return exit.Code;
    }
    return -1;
}

void ScriptedHost::Deliver() {
    // An event due exactly now counts as arrived; the waits rely on it when they set the clock to
    // an event's time.
    while (!Scheduled.empty() && Scheduled.front().AtMicros <= Clock) {
        Arrived.push_back(Scheduled.front().Event);
        Scheduled.pop_front();
    }
}

void ScriptedHost::SleepUntil(int64_t deadlineMicros) {
    Clock = std::max(Clock, deadlineMicros);
    Deliver();
}

void ScriptedHost::WaitForInput() {
    Deliver();
    if (!Arrived.empty()) return;
    if (Scheduled.empty())
        throw ScriptExhausted("the program waits for input at " + std::to_string(NowMs()) +
                              " ms, but the script has no more; the screen:\n" + ScreenDump());
    Clock = std::max(Clock, Scheduled.front().AtMicros);
    Deliver();
}

void ScriptedHost::WaitForInputUntil(int64_t deadlineMicros) {
    Deliver();
    if (!Arrived.empty()) return;
    // With a deadline of 50 ms, an event at 30 ms stops the clock there; one at 70 ms leaves it at
    // 50 with nothing arrived.
    const bool inputFirst = !Scheduled.empty() && Scheduled.front().AtMicros < deadlineMicros;
    Clock = std::max(Clock, inputFirst ? Scheduled.front().AtMicros : deadlineMicros);
    Deliver();
}

bool ScriptedHost::TakeInput(InputEvent& event) {
    Deliver();
    if (Arrived.empty()) return false;
    event = Arrived.front();
    Arrived.pop_front();
    return true;
}

void ScriptedHost::Present(const ScreenView&) {}

void ScriptedHost::Speaker(const SpeakerChange& change) {
    ChangeLog.push_back(change);
    const int64_t atMs = change.AtMicros / 1000;
    // Any change ends the tone still sounding, even one straight to another pitch; a divisor of 0
    // starts no new one.
    if (!ToneLog.empty() && ToneLog.back().EndMs < 0) ToneLog.back().EndMs = atMs;
    if (change.Divisor != 0) ToneLog.push_back({change.RequestedHz, change.Divisor, atMs, -1});
}

void ScriptedHost::Exit(int code) { throw ProgramExit{code}; }

std::string ScriptedHost::Row(int row) const {
    std::string text;
    for (int column = 1; column <= ScreenColumns; ++column) text += static_cast<char>(CharAt(column, row));
    return text;
}

std::string ScriptedHost::RowText(int row) const {
    std::string text = Row(row);
    // On an all-blank row the search gives npos, and adding 1 wraps it to 0, so the whole text
    // goes.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

uint8_t ScriptedHost::CharAt(int column, int row) const { return CellOf(column, row)[0]; }
uint8_t ScriptedHost::AttrAt(int column, int row) const { return CellOf(column, row)[1]; }
int ScriptedHost::CursorColumn() const { return Cursor().Column + 1; }
int ScriptedHost::CursorRow() const { return Cursor().Row + 1; }
uint8_t ScriptedHost::CursorStart() const { return Cursor().Start; }
uint8_t ScriptedHost::CursorEnd() const { return Cursor().End; }

std::string ScriptedHost::ScreenDump() const {
    std::string dump;
    for (int row = 1; row <= Config.ConsoleRows; ++row) {
        std::string line = RowText(row);
        for (char& c : line)
            if (static_cast<uint8_t>(c) < 32 || static_cast<uint8_t>(c) > 126) c = '?';
        dump += (row < 10 ? " " : "") + std::to_string(row) + "|" + line + "\n";
    }
    return dump;
}
