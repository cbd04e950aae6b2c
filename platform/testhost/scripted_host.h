// The scripted machine of the tests: a virtual clock that jumps over every wait, input scheduled at
// virtual times, and a view of everything the program showed and played.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host.h"

// Thrown when the program waits for input that the script never sends.
class ScriptExhausted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PlayedTone {
    uint16_t Hz;        // as the program asked for it
    uint16_t Divisor;
    int64_t StartMs;    // virtual time
    int64_t EndMs;      // -1 while it still sounds
    bool operator==(const PlayedTone&) const = default;
};

class ScriptedHost : public Host {
public:
    ScriptedHost() = default;
    ~ScriptedHost() override;
    ScriptedHost(const ScriptedHost&) = default;
    ScriptedHost& operator=(const ScriptedHost&) = default;

    MachineConfig Config;

    // Input at virtual times, in milliseconds from the start of the run.
    void KeyAt(int64_t ms, uint8_t character, uint8_t scanCode);
    void TypeAt(int64_t ms, std::string_view text);  // one keystroke per character
    void ExtendedKeyAt(int64_t ms, uint8_t scanCode);
    void MoveAt(int64_t ms, int right, int down);
    void ButtonAt(int64_t ms, uint8_t button, bool pressed);
    void WheelAt(int64_t ms, int notches);
    void EventAt(int64_t ms, const InputEvent& event);  // any event: a release, a repeat, the focus lost
    // Keystrokes one after another from the last scheduled time (or 0), step ms apart.
    void Type(std::string_view text, int64_t stepMs = 10);

    // Starts the machine on this host and runs the program; returns its exit code, or -1 when it
    // returned without ending the program.
    int Run(const std::function<void()>& program);

    // What the screen holds now.
    std::string Row(int row) const;                  // 80 characters, CP437 bytes
    std::string RowText(int row) const;              // without trailing blanks
    uint8_t CharAt(int column, int row) const;
    uint8_t AttrAt(int column, int row) const;
    int CursorColumn() const;
    int CursorRow() const;
    uint8_t CursorStart() const;
    uint8_t CursorEnd() const;
    std::string ScreenDump() const;                  // every row, for failure messages

    const std::vector<PlayedTone>& Tones() const { return ToneLog; }
    // Every speaker change as the machine stamped it, for turning into samples.
    const std::vector<SpeakerChange>& SpeakerChanges() const { return ChangeLog; }
    int64_t NowMs() const { return Clock / 1000; }
    int64_t NowMicrosValue() const { return Clock; }
    // Keystrokes scheduled but not yet taken by the machine.
    std::size_t PendingInput() const { return Scheduled.size() + Arrived.size(); }

    // Host
    MachineConfig Configuration() override { return Config; }
    int64_t NowMicros() override { return Clock; }
    void SleepUntil(int64_t deadlineMicros) override;
    void WaitForInput() override;
    void WaitForInputUntil(int64_t deadlineMicros) override;
    bool TakeInput(InputEvent& event) override;
    void Present(const ScreenView& screen) override;
    void Speaker(const SpeakerChange& change) override;
    [[noreturn]] void Exit(int code) override;

private:
    struct Timed {
        int64_t AtMicros;
        InputEvent Event;
    };
    void Schedule(int64_t ms, const InputEvent& event);
    void Deliver();

    int64_t Clock = 0;
    int64_t LastScheduledMs = 0;
    std::deque<Timed> Scheduled;  // ordered by time
    std::deque<InputEvent> Arrived;
    std::vector<PlayedTone> ToneLog;
    std::vector<SpeakerChange> ChangeLog;
};
