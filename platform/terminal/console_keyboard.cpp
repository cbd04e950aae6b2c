/*
 * Turns the bytes of a Linux console in medium-raw mode into PC key events. The kernel applies no
 * keymap in that mode, so the keymap is copied beforehand and the held modifiers and Caps Lock are
 * followed here. OpenConsoleKeyboard must come first, as it fills the state that the rest relies
 * on; EnterMediumRaw and LeaveMediumRaw then enclose the decoding. DecodeConsoleKeys splits the
 * bytes into key codes, TakeKeyCode tracks what is held, and KeyOfPress looks a press up. A static
 * copy of the descriptor and old mode serves the crash handler, which has no keyboard object.
 */
#include "platform/terminal/console_keyboard.h"

#include <csignal>
#include <linux/kd.h>
#include <linux/keyboard.h>
#include <sys/ioctl.h>

#include "platform/terminal/key_decoder.h"

namespace {

class RealConsole final : public ConsoleDevice {
public:
    explicit RealConsole(int fd) : Fd(fd) {}
    bool KeyboardMode(int& mode) override {
        long value = 0;
        if (ioctl(Fd, KDGKBMODE, &value) != 0) return false;
        mode = static_cast<int>(value);
        return true;
    }
    bool SetKeyboardMode(int mode) override { return ioctl(Fd, KDSKBMODE, mode) == 0; }
    bool KeymapEntry(int table, int keyCode, uint16_t& value) override {
        kbentry entry{static_cast<unsigned char>(table), static_cast<unsigned char>(keyCode), 0};
        if (ioctl(Fd, KDGKBENT, &entry) != 0) return false;
        value = entry.kb_value;
        return true;
    }
    bool LockKeys(int& flags) override {
        char value = 0;
        if (ioctl(Fd, KDGKBLED, &value) != 0) return false;
        flags = value;
        return true;
    }

private:
    int Fd;
};

// What the crash handler gives back.
struct CrashRestore {
    volatile sig_atomic_t Armed = 0;
    int Fd = -1;
    int Mode = 0;
};
CrashRestore Crash;

constexpr uint8_t ReleaseBit = 0x80;
constexpr int TableShift = 1 << KG_SHIFT;
// KDGKBENT gives a Unicode character c as c ^ 0xF000, beyond the types of the older entries.
constexpr int UnicodeOffset = 0xF000;
constexpr int EntryTypes = 0x10;

// The extended keys' codes, which are no make codes of the PC: its own for them.
uint8_t MakeCodeOfKeyCode(int keyCode) {
    struct Extended {
        int KeyCode;
        uint8_t MakeCode;
    };
    static constexpr Extended ExtendedKeys[] = {
        {96, 0x1C},  {97, 0x1D},  {100, 0x38}, {102, 0x47}, {103, 0x48}, {104, 0x49}, {105, 0x4B},
        {106, 0x4D}, {107, 0x4F}, {108, 0x50}, {109, 0x51}, {110, 0x52}, {111, 0x53},
    };
    // Up to 0x58 (F12) key codes equal the PC's make codes. The extended keys share the code of
    // their keypad or left-hand twin: 103, the Up arrow, gives 0x48, which is also keypad 8. A
    // result of 0 means no code.
    if (keyCode > 0 && keyCode <= 0x58) return static_cast<uint8_t>(keyCode);
    for (const Extended& key : ExtendedKeys) {
        if (key.KeyCode == keyCode) return key.MakeCode;
    }
    return 0;
}

// AltGr has a table bit too, but it is left out: it only chooses the keymap table.
uint8_t PcModifiers(int tableBits) {
    uint8_t modifiers = 0;
    if ((tableBits & (1 << KG_SHIFT)) != 0) modifiers |= ShiftModifier;
    if ((tableBits & (1 << KG_CTRL)) != 0) modifiers |= CtrlModifier;
    if ((tableBits & (1 << KG_ALT)) != 0) modifiers |= AltModifier;
    return modifiers;
}

// A key without a character, found by what the plain table says it is.
PcKey NamedKeyOf(uint16_t plain, uint8_t modifiers) {
    const int type = KTYP(plain);
    const int value = KVAL(plain);
    if (type == KT_CUR && value < 4) {
        static constexpr NamedKey Cursor[] = {NamedKey::Down, NamedKey::Left, NamedKey::Right, NamedKey::Up};
        return KeyOfNamed(Cursor[value], modifiers);
    }
    if (type == KT_FN && value < 12) return KeyOfNamed(FunctionKey(value), modifiers);
    // The keymap calls Home and End Find and Select (20 and 23), hence the order of the table
    // below.
    if (type == KT_FN && value >= 20 && value <= 25) {
        static constexpr NamedKey Editing[] = {NamedKey::Home, NamedKey::Ins,  NamedKey::Del,
                                               NamedKey::End,  NamedKey::PgUp, NamedKey::PgDn};
        return KeyOfNamed(Editing[value - 20], modifiers);
    }
    if (plain == K_ENTER) return KeyOfNamed(NamedKey::Enter, modifiers);
    return {};
}

// The PC's key for a key code pressed with the modifiers held, by the console's keymap.
PcKey KeyOfPress(const ConsoleKeyboard& keyboard, int keyCode) {
    const uint16_t plain = keyboard.Keymap[0][keyCode];
    const uint8_t modifiers = PcModifiers(keyboard.Modifiers);
    int table = keyboard.Modifiers;
    // The modifier bits are the table number, so Caps Lock flips the Shift bit, and for letters
    // only: with Shift held as well, 1 ^ 1 = 0 gives the small letter again, while a digit key
    // keeps its table.
    if (keyboard.CapsLock && KTYP(plain) == KT_LETTER) table ^= TableShift;
    const uint16_t entry = keyboard.Keymap[table][keyCode];
    const int type = KTYP(entry);
    char32_t character = 0;
    uint8_t characterModifiers = 0;
    if (type >= EntryTypes) {
        // For example U+0159 is stored as 0xF159: its type, 0xF1, is past the older ones, and the
        // XOR gives 0x159 back.
        character = entry ^ UnicodeOffset;
    } else if (type == KT_LATIN || type == KT_LETTER) {
        character = KVAL(entry);
    } else if (type == KT_META) {
        character = KVAL(entry);
        // A Meta entry holds the bare character, so Alt has to be passed on beside it.
        characterModifiers = AltModifier;
    } else {
        // The plain entry decides, because a modified table may rename the key: where Shift+F1 is
        // listed as F13, this still gives F1 with Shift.
        return NamedKeyOf(plain, modifiers);
    }
    // Ctrl made its character already; Shift too.
    if (entry == K_HOLE || character == 0) return {};
    return KeyOfCharacter(character, characterModifiers);
}

void TakeKeyCode(ConsoleKeyboard& keyboard, int keyCode, bool released, std::vector<InputEvent>& events) {
    const uint16_t plain = keyCode < ConsoleKeyCodes ? keyboard.Keymap[0][keyCode] : K_HOLE;
    // Read before Down is overwritten: a press of a key already down is the keyboard's
    // auto-repeat.
    const bool wasDown = keyboard.Down[keyCode] != 0;
    keyboard.Down[keyCode] = released ? 0 : 1;
    if (KTYP(plain) == KT_SHIFT && KVAL(plain) < 4) {
        // Counted afresh from all the keys held, not toggled: with both Shift keys down, letting
        // one go must leave Shift on.
        int held = 0;
        for (int code = 0; code < ConsoleKeyCodes; ++code) {
            const uint16_t other = keyboard.Keymap[0][code];
            if (keyboard.Down[code] != 0 && KTYP(other) == KT_SHIFT && KVAL(other) < 4) held |= 1 << KVAL(other);
        }
        keyboard.Modifiers = held;
        return;
    }
    if (plain == K_CAPS) {
        // Auto-repeat of a held Caps Lock must not flip it again.
        if (!released && !wasDown) keyboard.CapsLock = !keyboard.CapsLock;
        return;
    }
    const uint8_t makeCode = MakeCodeOfKeyCode(keyCode);
    if (makeCode == 0) return;
    // A release goes out by make code alone, before any keymap lookup, since the modifiers may
    // have changed since the press.
    if (released) {
        events.push_back(InputEvent::Release(makeCode));
        return;
    }
    if (keyCode >= ConsoleKeyCodes) return;
    const PcKey key = KeyOfPress(keyboard, keyCode);
    if (!key.Valid) return;
    InputEvent event = InputEvent::Key(key.Character, key.ScanCode);
    event.MakeCode = makeCode;
    event.Repeat = wasDown;
    event.ReleaseFollows = true;
    events.push_back(event);
}

}  // namespace

std::unique_ptr<ConsoleDevice> ConsoleDeviceOf(int fd) { return std::make_unique<RealConsole>(fd); }

bool OpenConsoleKeyboard(ConsoleDevice& device, ConsoleKeyboard& keyboard) {
    keyboard = ConsoleKeyboard{};
    if (!device.KeyboardMode(keyboard.SavedMode)) return false;
    // Has to be read before medium raw is entered: the kernel gives out Unicode entries only while
    // the keyboard is in Unicode mode. Entries that cannot be read become holes.
    for (int table = 0; table < ConsoleKeymapTables; ++table) {
        for (int code = 0; code < ConsoleKeyCodes; ++code) {
            uint16_t value = K_HOLE;
            if (!device.KeymapEntry(table, code, value) || value == K_NOSUCHMAP) value = K_HOLE;
            keyboard.Keymap[table][code] = value;
        }
    }
    int locks = 0;
    if (device.LockKeys(locks)) keyboard.CapsLock = (locks & K_CAPSLOCK) != 0;
    return true;
}

void EnterMediumRaw(ConsoleDevice& device, ConsoleKeyboard& keyboard, int fd) {
    // Filled in before the mode changes, so that a crash just after the switch already finds the
    // mode to put back.
    Crash.Fd = fd;
    Crash.Mode = keyboard.SavedMode;
    Crash.Armed = 1;
    keyboard.Raw = device.SetKeyboardMode(K_MEDIUMRAW);
    // The keys held when the mode changed are not known to be down.
    keyboard.Down = {};
    keyboard.Modifiers = 0;
}

void LeaveMediumRaw(ConsoleDevice& device, ConsoleKeyboard& keyboard) {
    if (keyboard.Raw) device.SetKeyboardMode(keyboard.SavedMode);
    keyboard.Raw = false;
    // Disarmed only after the mode is back, so a crash before that still restores it.
    Crash.Armed = 0;
}

void RestoreConsoleAfterCrash() {
    if (Crash.Armed == 0) return;
    // Cleared first, so a second crash during the ioctl does not start the restore again.
    Crash.Armed = 0;
    ioctl(Crash.Fd, KDSKBMODE, Crash.Mode);
}

// Bytes may arrive split anywhere, so an unfinished sequence waits in Unread for the next call.
// 0x1E is key 30 pressed and 0x9E the same key released.
void DecodeConsoleKeys(ConsoleKeyboard& keyboard, std::string_view bytes, std::vector<InputEvent>& events) {
    keyboard.Unread += bytes;
    std::size_t at = 0;
    const std::string& unread = keyboard.Unread;
    while (at < unread.size()) {
        const auto first = static_cast<uint8_t>(unread[at]);
        const bool released = (first & ReleaseBit) != 0;
        int keyCode = first & ~ReleaseBit;
        std::size_t length = 1;
        if (keyCode == 0) {
            // A key code above 127: 0 with the release bit, then its high and low seven bits.
            if (unread.size() - at < 3) break;
            // For example 00 81 C8 gives (1 << 7) | 0x48 = 200, pressed.
            keyCode =
                ((static_cast<uint8_t>(unread[at + 1]) & 0x7F) << 7) | (static_cast<uint8_t>(unread[at + 2]) & 0x7F);
            length = 3;
        }
        // A larger code is dropped, but its three bytes are still consumed below, which keeps the
        // stream in step.
        if (keyCode < 256) TakeKeyCode(keyboard, keyCode, released, events);
        at += length;
    }
    keyboard.Unread.erase(0, at);
}
