// The one door between the emulated PC's devices and the real world: time, sleeping, input, showing
// the screen, sound and leaving the process all go through the host that the program was started
// on. There are four: the terminal host (melodium, klavir), mld's render host (a virtual clock, no
// screen or input), mld's play host (the real clock and the sound output, no screen or input) and
// the scripted host of the tests. The DOS services reach the real files themselves.
#pragma once

#include <cstdint>
#include <string>

enum class VideoAdapter : uint8_t { Mda, Cga, Ega, Vga };

// What the machine looks like; asked once when the machine starts.
struct MachineConfig {
    VideoAdapter Adapter = VideoAdapter::Vga;  // Mda means video mode 7 (monochrome)
    bool MouseDriverInstalled = true;
    uint32_t HeapBytes = 1u << 20;
    std::string StartDirectory = ".";  // host directory that becomes drive C:
    int ConsoleRows = 25;
};

// One input event as the host saw it. Keys are already the PC's (character, scan code) pair. A
// terminal that reports releases (klavir --hold) also gives each key's make code, the scan code of
// the key itself whatever the BIOS makes of it with Alt or Ctrl (Alt-1 is scan code 120 of the key
// whose make code is 2), and its release as that code alone; 0 where the key is not the PC's.
struct InputEvent {
    enum class Kind : uint8_t { Key, MouseMove, MouseButton, MouseWheel, KeyRelease, FocusLost };
    Kind What = Kind::Key;
    uint8_t Character = 0;
    uint8_t ScanCode = 0;
    uint8_t MakeCode = 0;         // Key, KeyRelease
    bool Repeat = false;          // Key: the terminal's repeat of a key held down
    bool ReleaseFollows = false;  // Key: the terminal will report the key's release
    int16_t CellsRight = 0;  // MouseMove: pointer travel in text cells
    int16_t CellsDown = 0;
    uint8_t Button = 0;      // MouseButton: 0 left, 1 right
    bool Pressed = false;
    int8_t WheelNotches = 0; // MouseWheel: negative up, positive down

    static InputEvent Key(uint8_t character, uint8_t scanCode) {
        InputEvent e;
        e.Character = character;
        e.ScanCode = scanCode;
        return e;
    }
    static InputEvent Release(uint8_t makeCode) {
        InputEvent e;
        e.What = Kind::KeyRelease;
        e.MakeCode = makeCode;
        return e;
    }
    static InputEvent Move(int16_t right, int16_t down) {
        InputEvent e;
        e.What = Kind::MouseMove;
        e.CellsRight = right;
        e.CellsDown = down;
        return e;
    }
    static InputEvent Press(uint8_t button, bool pressed) {
        InputEvent e;
        e.What = Kind::MouseButton;
        e.Button = button;
        e.Pressed = pressed;
        return e;
    }
    static InputEvent Wheel(int8_t notches) {
        InputEvent e;
        e.What = Kind::MouseWheel;
        e.WheelNotches = notches;
        return e;
    }
};

// The text screen as the host should show it: Rows x Columns cells of (CP437 character, attribute).
struct ScreenView {
    const uint8_t* Cells = nullptr;
    int Rows = 25;
    int Columns = 80;
    int CursorColumn = 1;  // from 1
    int CursorRow = 1;     // from 1
    uint8_t CursorStart = 6;  // BIOS scan lines; bit 5 of CursorStart hides the cursor
    uint8_t CursorEnd = 7;
    bool Monochrome = false;
};

// The PC's timer input clock: channel 2, which drives the speaker, sounds TimerClockHz / Divisor.
constexpr uint32_t TimerClockHz = 1193181;

// A change of the speaker, stamped with program time (the computed deadline, not the moment the
// change happened to be made).
struct SpeakerChange {
    int64_t AtMicros = 0;
    uint16_t Divisor = 0;      // timer channel 2 divisor; 0 means silent
    uint16_t RequestedHz = 0;  // what the program asked for, for logs
};

class Host {
public:
    virtual ~Host() = default;
    virtual MachineConfig Configuration() = 0;
    // Host clock in microseconds; it never goes back.
    virtual int64_t NowMicros() = 0;
    // Returns when the host clock has reached the deadline, or earlier by the lead its sound output
    // needs (the speaker changes that follow then come ahead of their stamps). Input arriving
    // meanwhile is kept.
    virtual void SleepUntil(int64_t deadlineMicros) = 0;
    // Returns when at least one input event can be taken.
    virtual void WaitForInput() = 0;
    // Returns when an input event can be taken or, as SleepUntil, at the deadline. A host without
    // input only sleeps.
    virtual void WaitForInputUntil(int64_t deadlineMicros) { SleepUntil(deadlineMicros); }
    // Takes the oldest input event that has arrived; false when there is none.
    virtual bool TakeInput(InputEvent& event) = 0;
    virtual void Present(const ScreenView& screen) = 0;
    virtual void Speaker(const SpeakerChange& change) = 0;
    // Ends the program: the real host restores the terminal and exits the process, the scripted
    // host unwinds to the test.
    [[noreturn]] virtual void Exit(int code) = 0;
};
