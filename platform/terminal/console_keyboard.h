// A Linux virtual console's keyboard in medium-raw mode, for a program that holds notes while keys
// are down (klavir --hold): the console sends key codes with a release bit, and the characters
// come from the console's own keymap, read before the mode changes. In that mode the console's
// Ctrl-C and console switching do nothing, so Ctrl-C is a key like the others here. The mode is
// given back on every way out, a crash included (after a kill -9, kbd_mode -u from another
// console, or SysRq-R). The console is reached through a seam, for the tests without one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host.h"

// The console's keyboard ioctls.
class ConsoleDevice {
public:
    virtual ~ConsoleDevice() = default;
    virtual bool KeyboardMode(int& mode) = 0;                               // KDGKBMODE
    virtual bool SetKeyboardMode(int mode) = 0;                             // KDSKBMODE
    virtual bool KeymapEntry(int table, int keyCode, uint16_t& value) = 0;  // KDGKBENT
    virtual bool LockKeys(int& flags) = 0;                                  // KDGKBLED
};

// The console behind fd, through the real ioctls.
std::unique_ptr<ConsoleDevice> ConsoleDeviceOf(int fd);

// The tables of the keymap by the modifiers held: Shift 1, AltGr 2, Ctrl 4, Alt 8.
constexpr int ConsoleKeymapTables = 16;
constexpr int ConsoleKeyCodes = 128;

struct ConsoleKeyboard {
    std::array<std::array<uint16_t, ConsoleKeyCodes>, ConsoleKeymapTables> Keymap{};
    int SavedMode = 0;
    bool Raw = false;
    // What the keys held make of the others.
    int Modifiers = 0;  // the tables' bits
    std::array<uint8_t, 256> Down{};
    bool CapsLock = false;
    std::string Unread;  // a key code of three bytes whose rest is still to come
};

// False when the device is no virtual console; else its mode and keymap are read.
bool OpenConsoleKeyboard(ConsoleDevice& device, ConsoleKeyboard& keyboard);
// Medium-raw mode, and what the crash handler needs to give the mode back.
void EnterMediumRaw(ConsoleDevice& device, ConsoleKeyboard& keyboard, int fd);
void LeaveMediumRaw(ConsoleDevice& device, ConsoleKeyboard& keyboard);
// Async-signal-safe: the mode as it was, after a crash.
void RestoreConsoleAfterCrash();

// The key codes read, as the PC's keys with their make codes, releases and repeats.
void DecodeConsoleKeys(ConsoleKeyboard& keyboard, std::string_view bytes, std::vector<InputEvent>& events);
