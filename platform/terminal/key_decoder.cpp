#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <string>

#include "platform/hardware/scan_codes.h"
#include "text/cp437_glyphs.h"

namespace {

constexpr uint8_t Esc = 0x1B;

// Modifier bits as xterm counts them in its modifier parameter, less one.
constexpr uint8_t Shift = ShiftModifier, Alt = AltModifier, Ctrl = CtrlModifier, Meta = 8;

// Unfinished sequences longer than this are garbage, not keys on their way.
constexpr std::size_t LongestSequence = 64;
// A string (a title, a terminal's report) longer than this without its end is dropped as it stands.
constexpr std::size_t LongestString = 4096;
constexpr uint8_t Bel = 0x07;

PcKey Key(uint8_t character, uint8_t scanCode) { return {true, character, scanCode}; }

struct NavigationKey {
    NamedKey Name;
    uint8_t Plain;
    uint8_t WithCtrl;  // 0: the PC's BIOS gives nothing for it with Ctrl
};

constexpr NavigationKey NavigationKeys[] = {
    {NamedKey::Up, Scan::Up, 0},
    {NamedKey::Down, Scan::Down, 0},
    {NamedKey::Left, Scan::Left, Scan::CtrlLeft},
    {NamedKey::Right, Scan::Right, Scan::CtrlRight},
    {NamedKey::Home, Scan::Home, Scan::CtrlHome},
    {NamedKey::End, Scan::End, Scan::CtrlEnd},
    {NamedKey::PgUp, Scan::PgUp, Scan::CtrlPgUp},
    {NamedKey::PgDn, Scan::PgDn, Scan::CtrlPgDn},
    {NamedKey::Ins, Scan::Ins, 0},
    {NamedKey::Del, Scan::Del, 0},
};

bool IsLetterKey(uint8_t scanCode) {
    return (scanCode >= 16 && scanCode <= 25) || (scanCode >= 30 && scanCode <= 38) ||
           (scanCode >= 44 && scanCode <= 50);
}

bool IsLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

uint8_t ModifiersOf(int parameter) {
    if (parameter <= 1) return 0;
    const int bits = parameter - 1;
    uint8_t modifiers = static_cast<uint8_t>(bits & (Shift | Alt | Ctrl));
    if ((bits & Meta) != 0) modifiers |= Alt;
    return modifiers;
}

}  // namespace

NamedKey FunctionKey(int index) { return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + index); }

PcKey KeyOfCharacter(char32_t code, uint8_t modifiers) {
    if (code >= 0x80) {
        if ((modifiers & (Alt | Ctrl)) != 0) return {};
        const int character = Cp437OfTypedCharacter(code);
        if (character < 0) return {};
        return Key(static_cast<uint8_t>(character), 0);
    }
    const auto c = static_cast<uint8_t>(code);
    if (c == 0x7F || c == 8) {  // the terminal's Backspace
        if ((modifiers & Alt) != 0) return {};
        if ((modifiers & Ctrl) != 0) return Key(0x7F, Scan::Backspace);
        return Key(8, Scan::Backspace);
    }
    if ((modifiers & Alt) != 0) {
        if (c == ' ') return Key(' ', Scan::Space);
        const uint8_t scanCode = ScanCodeOfCharacter(c);
        if (IsLetterKey(scanCode)) return Key(0, scanCode);
        // 1..0, minus and equals: scan codes 2..13 become Alt-1..Alt-equals
        if (scanCode >= 2 && scanCode <= 13) return Key(0, static_cast<uint8_t>(Scan::Alt1 + scanCode - 2));
        return {};
    }
    if ((modifiers & Ctrl) != 0) {
        if (IsLetter(c)) return Key(static_cast<uint8_t>(c & 0x1F), ScanCodeOfCharacter(c));
        switch (c) {
        case '2': case '@': return Key(0, ScanCodeOfCharacter('2'));
        case '6': case '^': return Key(30, ScanCodeOfCharacter('6'));
        case '-': case '_': return Key(31, ScanCodeOfCharacter('-'));
        case '[': return Key(27, ScanCodeOfCharacter('['));
        case '\\': return Key(28, ScanCodeOfCharacter('\\'));
        case ']': return Key(29, ScanCodeOfCharacter(']'));
        case 13: return Key(10, Scan::Enter);
        case ' ': return Key(' ', Scan::Space);
        default: return {};  // Ctrl-Tab, Ctrl-Esc, Ctrl-comma: none on the PC
        }
    }
    if ((modifiers & Shift) != 0) {
        if (c == 9) return Key(0, Scan::Tab);
        if (c >= 'a' && c <= 'z') return Key(static_cast<uint8_t>(c - 'a' + 'A'), ScanCodeOfCharacter(c));
    }
    if (c == 0) return Key(0, ScanCodeOfCharacter('2'));  // Ctrl-@ is Ctrl-2 on the PC
    return Key(c, ScanCodeOfCharacter(c));
}

PcKey KeyOfNamed(NamedKey name, uint8_t modifiers) {
    if (name >= NamedKey::F1) {
        const int index = static_cast<int>(name) - static_cast<int>(NamedKey::F1);
        if (index < 10) {
            const uint8_t first = (modifiers & Alt)     ? Scan::AltF1
                                  : (modifiers & Ctrl)  ? Scan::CtrlF1
                                  : (modifiers & Shift) ? Scan::ShiftF1
                                                        : Scan::F1;
            return Key(0, static_cast<uint8_t>(first + index));
        }
        const uint8_t f11 = (modifiers & Alt)     ? Scan::AltF11
                            : (modifiers & Ctrl)  ? Scan::CtrlF11
                            : (modifiers & Shift) ? Scan::ShiftF11
                                                  : Scan::F11;
        return Key(0, static_cast<uint8_t>(f11 + index - 10));
    }
    if (name == NamedKey::ShiftTab) {
        if ((modifiers & (Alt | Ctrl)) != 0) return {};
        return Key(0, Scan::Tab);
    }
    if (name == NamedKey::Enter) return KeyOfCharacter(13, modifiers);
    for (const NavigationKey& key : NavigationKeys) {
        if (key.Name != name) continue;
        // The grey keys with Alt, and Ctrl-Up and the like, exist only for the enhanced BIOS calls.
        if ((modifiers & Alt) != 0) return {};
        if ((modifiers & Ctrl) != 0) return key.WithCtrl != 0 ? Key(0, key.WithCtrl) : PcKey{};
        return Key(0, key.Plain);
    }
    return {};
}

uint8_t MakeCodeOfNamed(NamedKey name) {
    if (name >= NamedKey::F1) {
        const int index = static_cast<int>(name) - static_cast<int>(NamedKey::F1);
        return static_cast<uint8_t>(index < 10 ? Scan::F1 + index : 0x57 + index - 10);  // F11, F12
    }
    if (name == NamedKey::ShiftTab) return Scan::Tab;
    if (name == NamedKey::Enter) return Scan::Enter;
    for (const NavigationKey& key : NavigationKeys) {
        if (key.Name == name) return key.Plain;
    }
    return 0;
}

namespace {

// The key of a character as the kitty protocol numbers keys: by the character the key types
// without modifiers.
uint8_t MakeCodeOfKeyCode(char32_t code) {
    if (code == 0x7F) return Scan::Backspace;
    if (code >= 0x80) return 0;
    return ScanCodeOfCharacter(static_cast<uint8_t>(code));
}

// A key code with Shift and Caps Lock, where no text came with it: the character a US keyboard's
// key types so, with the modifiers it still has.
PcKey KeyOfKeyCode(char32_t code, uint8_t modifiers, bool capsLock) {
    if (code < ' ' || code > '~') return KeyOfCharacter(code, modifiers);
    const auto withoutShift = static_cast<uint8_t>(modifiers & ~Shift);
    // A capital is the character the terminal made of the key already.
    if (code >= 'A' && code <= 'Z') return KeyOfCharacter(code, withoutShift);
    bool shifted = (modifiers & Shift) != 0;
    if (capsLock && IsLetter(code)) shifted = !shifted;
    const auto plain = static_cast<uint8_t>(code);
    return KeyOfCharacter(shifted ? ShiftedCharacter(plain) : plain, withoutShift);
}

DecodedInput Incomplete() {
    DecodedInput result;
    result.What = DecodedInput::Kind::Incomplete;
    return result;
}

DecodedInput Dropped(std::size_t length) {
    DecodedInput result;
    result.What = DecodedInput::Kind::Dropped;
    result.Length = length;
    return result;
}

// The highest make code of the PC's keyboard (F12); the BIOS's codes above it are keys with Alt,
// Ctrl or Shift.
constexpr uint8_t HighestMakeCode = 0x58;

DecodedInput KeyResult(std::size_t length, const PcKey& key) {
    if (!key.Valid) return Dropped(length);
    DecodedInput result;
    result.What = DecodedInput::Kind::Key;
    result.Length = length;
    result.Key = key;
    result.MakeCode = key.ScanCode <= HighestMakeCode ? key.ScanCode : 0;
    return result;
}

// A key of a form that tells what the key did, and which key it was.
DecodedInput KeyEventResult(std::size_t length, const PcKey& key, KeyAction action, uint8_t makeCode) {
    DecodedInput result;
    if (action == KeyAction::Release) {
        if (makeCode == 0) return Dropped(length);
        result.What = DecodedInput::Kind::Key;
        result.Length = length;
    } else {
        result = KeyResult(length, key);
        if (result.What != DecodedInput::Kind::Key) return result;
    }
    result.Action = action;
    result.MakeCode = makeCode;
    return result;
}

DecodedInput FocusResult(std::size_t length, bool in) {
    DecodedInput result;
    result.What = in ? DecodedInput::Kind::FocusIn : DecodedInput::Kind::FocusOut;
    result.Length = length;
    return result;
}

DecodedInput MouseResult(std::size_t length, const MouseReport& report) {
    DecodedInput result;
    result.What = DecodedInput::Kind::Mouse;
    result.Length = length;
    result.Mouse = report;
    return result;
}

// An unfinished sequence waits for its rest, unless nothing more is coming or it is too long to be
// one: then all of it goes, so that none of it is taken for typed keys.
DecodedInput Unfinished(std::string_view bytes, bool moreMayCome) {
    if (moreMayCome && bytes.size() < LongestSequence) return Incomplete();
    return Dropped(bytes.size());
}

// One UTF-8 character at the start of bytes. Length 0 with Incomplete, or the bytes to drop.
DecodedInput DecodeUtf8(std::string_view bytes, bool moreMayCome, char32_t& codePoint) {
    const auto lead = static_cast<uint8_t>(bytes[0]);
    std::size_t length = 0;
    char32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        smallest = 0x10000;
    } else {
        return Dropped(1);
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == bytes.size()) return moreMayCome ? Incomplete() : Dropped(i);
        const auto next = static_cast<uint8_t>(bytes[i]);
        if ((next & 0xC0) != 0x80) return Dropped(i);
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return Dropped(length);
    }
    DecodedInput result;
    result.What = DecodedInput::Kind::Key;
    result.Length = length;
    return result;
}

DecodedInput DecodeTypedUtf8(std::string_view bytes, bool moreMayCome) {
    char32_t codePoint = 0;
    const DecodedInput character = DecodeUtf8(bytes, moreMayCome, codePoint);
    if (character.What != DecodedInput::Kind::Key) return character;
    return KeyResult(character.Length, KeyOfCharacter(codePoint, 0));
}

// The numeric parameters of a control sequence: the first value of each, and the second (after a
// colon) where one was given.
struct Parameters {
    static constexpr int Most = 8;
    int Values[Most] = {};
    int Second[Most] = {};
    int Count = 0;
    bool Malformed = false;

    int Value(int index, int fallback) const { return index < Count && Values[index] != 0 ? Values[index] : fallback; }
};

// Reads parameter bytes from position i; returns the position after them.
std::size_t ReadParameters(std::string_view bytes, std::size_t i, Parameters& parameters) {
    int field = 0;  // 0 the value, 1 the second value, 2 and more ignored
    bool any = false;
    for (; i < bytes.size(); ++i) {
        const auto c = static_cast<uint8_t>(bytes[i]);
        if (c < 0x30 || c > 0x3F) break;
        if (!any) {
            parameters.Count = 1;
            any = true;
        }
        const int index = parameters.Count - 1;
        if (c >= '0' && c <= '9') {
            if (index >= Parameters::Most || field > 1) continue;
            int& value = field == 0 ? parameters.Values[index] : parameters.Second[index];
            if (value < 10000000) value = value * 10 + (c - '0');
        } else if (c == ';') {
            ++parameters.Count;
            field = 0;
        } else if (c == ':') {
            ++field;
        } else {
            parameters.Malformed = true;  // a private marker in the middle
        }
    }
    if (parameters.Count > Parameters::Most) parameters.Count = Parameters::Most;
    return i;
}

// The kitty protocol's event type, after a colon in the modifiers.
KeyAction ActionOf(const Parameters& p) {
    if (p.Count < 2) return KeyAction::Press;
    return p.Second[1] == 2 ? KeyAction::Repeat : p.Second[1] == 3 ? KeyAction::Release : KeyAction::Press;
}

DecodedInput NamedKeyResult(std::size_t length, NamedKey name, const Parameters& p, uint8_t extraModifiers) {
    const uint8_t modifiers = ModifiersOf(p.Value(1, 1)) | extraModifiers;
    return KeyEventResult(length, KeyOfNamed(name, modifiers), ActionOf(p), MakeCodeOfNamed(name));
}

// The kitty protocol's CSI code ; modifiers:event ; text u. The note of a key is what it types, so
// its text decides where it came; without text, its key code with Shift and Caps Lock.
DecodedInput KittyKey(std::size_t length, const Parameters& p, uint8_t extraModifiers) {
    constexpr int CapsLock = 64;
    const auto code = static_cast<char32_t>(p.Value(0, 0));
    const uint8_t modifiers = ModifiersOf(p.Value(1, 1)) | extraModifiers;
    const bool capsLock = ((p.Value(1, 1) - 1) & CapsLock) != 0;
    const auto text = static_cast<char32_t>(p.Count >= 3 ? p.Values[2] : 0);
    const bool typesText = text >= ' ' && text != 0x7F && (modifiers & (Alt | Ctrl)) == 0;
    const PcKey key = typesText ? KeyOfCharacter(text, 0) : KeyOfKeyCode(code, modifiers, capsLock);
    return KeyEventResult(length, key, ActionOf(p), MakeCodeOfKeyCode(code));
}

// Windows Terminal's win32-input-mode: CSI Vk ; Sc ; Uc ; Kd ; Cs ; Rc _, a key's virtual-key code,
// scan code, character, whether it went down, the modifier keys' state and a repeat count.
DecodedInput Win32Key(std::size_t length, const Parameters& p) {
    constexpr int AltKeys = 0x03, CtrlKeys = 0x0C, ShiftKey = 0x10;
    struct VirtualKey {
        int Code;
        NamedKey Name;
    };
    static constexpr VirtualKey VirtualKeys[] = {
        {0x21, NamedKey::PgUp}, {0x22, NamedKey::PgDn}, {0x23, NamedKey::End},   {0x24, NamedKey::Home},
        {0x25, NamedKey::Left}, {0x26, NamedKey::Up},   {0x27, NamedKey::Right}, {0x28, NamedKey::Down},
        {0x2D, NamedKey::Ins},  {0x2E, NamedKey::Del},
    };
    const int virtualKey = p.Values[0];
    const int scanCode = p.Values[1];
    const auto character = static_cast<char32_t>(p.Values[2]);
    const bool down = p.Values[3] == 1;
    const int state = p.Values[4];
    const uint8_t makeCode = scanCode > 0 && scanCode <= HighestMakeCode ? static_cast<uint8_t>(scanCode) : 0;
    const bool alt = (state & AltKeys) != 0;
    const bool ctrl = (state & CtrlKeys) != 0;
    uint8_t modifiers = static_cast<uint8_t>((alt ? Alt : 0) | (ctrl ? Ctrl : 0) | ((state & ShiftKey) ? Shift : 0));
    PcKey key;
    if (character >= ' ' && character != 0x7F) {
        // Ctrl with Alt is AltGr: the character is what it typed.
        key = KeyOfCharacter(character, alt && !ctrl ? Alt : 0);
    } else if (character != 0) {
        key = KeyOfCharacter(character, modifiers & Shift);  // Ctrl is in the character already
    } else if (virtualKey >= 0x70 && virtualKey <= 0x7B) {
        key = KeyOfNamed(FunctionKey(virtualKey - 0x70), modifiers);
    } else if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z')) {
        key = KeyOfCharacter(static_cast<char32_t>(virtualKey >= 'A' ? virtualKey - 'A' + 'a' : virtualKey), modifiers);
    } else {
        for (const VirtualKey& named : VirtualKeys) {
            if (named.Code == virtualKey) key = KeyOfNamed(named.Name, modifiers);
        }
    }
    DecodedInput result = KeyEventResult(length, key, down ? KeyAction::Press : KeyAction::Release, makeCode);
    result.ReleaseReported = true;
    return result;
}

DecodedInput TildeKey(std::size_t length, const Parameters& p, uint8_t extraModifiers) {
    const int number = p.Value(0, 0);
    if (number == 27) {  // modifyOtherKeys: CSI 27 ; modifiers ; character ~
        if (p.Count < 3) return Dropped(length);
        return KeyResult(length, KeyOfCharacter(static_cast<char32_t>(p.Values[2]),
                                                ModifiersOf(p.Values[1]) | extraModifiers));
    }
    struct Numbered {
        int Number;
        NamedKey Name;
    };
    static constexpr Numbered Keys[] = {
        {1, NamedKey::Home}, {2, NamedKey::Ins}, {3, NamedKey::Del}, {4, NamedKey::End},
        {5, NamedKey::PgUp}, {6, NamedKey::PgDn}, {7, NamedKey::Home}, {8, NamedKey::End},
    };
    for (const Numbered& key : Keys) {
        if (key.Number == number) return NamedKeyResult(length, key.Name, p, extraModifiers);
    }
    // F1..F12 skip the numbers 16 and 22, as the VT220 did
    static constexpr int FunctionNumbers[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    for (int index = 0; index < 12; ++index) {
        if (FunctionNumbers[index] == number) return NamedKeyResult(length, FunctionKey(index), p, extraModifiers);
    }
    return Dropped(length);
}

DecodedInput SgrMouse(std::size_t length, const Parameters& p, bool released) {
    if (p.Count < 3) return Dropped(length);
    const int buttons = p.Values[0];
    MouseReport report;
    report.Column = p.Values[1];
    report.Row = p.Values[2];
    if (report.Column < 1 || report.Row < 1 || buttons >= 128) return Dropped(length);
    report.Button = static_cast<uint8_t>(buttons & 3);
    if ((buttons & 64) != 0) {
        if (released || report.Button > 1) return Dropped(length);  // a sideways wheel
        report.What = report.Button == 0 ? MouseReport::Action::WheelUp : MouseReport::Action::WheelDown;
    } else if ((buttons & 32) != 0) {
        report.What = MouseReport::Action::Motion;
    } else if (released) {
        report.What = MouseReport::Action::Release;
    } else if (report.Button == 3) {
        report.What = MouseReport::Action::Motion;
    } else {
        report.What = MouseReport::Action::Press;
    }
    return MouseResult(length, report);
}

// ESC [ M and three bytes, each a value plus 32.
DecodedInput X10Mouse(std::string_view bytes, bool moreMayCome) {
    if (bytes.size() < 6) return moreMayCome ? Incomplete() : Dropped(bytes.size());
    const int buttons = static_cast<uint8_t>(bytes[3]) - 32;
    MouseReport report;
    report.Column = static_cast<uint8_t>(bytes[4]) - 32;
    report.Row = static_cast<uint8_t>(bytes[5]) - 32;
    if (buttons < 0 || buttons >= 128 || report.Column < 1 || report.Row < 1) return Dropped(6);
    report.Button = static_cast<uint8_t>(buttons & 3);
    if ((buttons & 64) != 0) {
        if (report.Button > 1) return Dropped(6);
        report.What = report.Button == 0 ? MouseReport::Action::WheelUp : MouseReport::Action::WheelDown;
    } else if ((buttons & 32) != 0) {
        report.What = MouseReport::Action::Motion;
    } else if (report.Button == 3) {
        report.What = MouseReport::Action::Release;  // this form does not say which button
    } else {
        report.What = MouseReport::Action::Press;
    }
    return MouseResult(6, report);
}

NamedKey CursorKeyOf(uint8_t final, bool& known) {
    known = true;
    switch (final) {
    case 'A': return NamedKey::Up;
    case 'B': return NamedKey::Down;
    case 'C': return NamedKey::Right;
    case 'D': return NamedKey::Left;
    case 'H': return NamedKey::Home;
    case 'F': return NamedKey::End;
    case 'P': return FunctionKey(0);
    case 'Q': return FunctionKey(1);
    case 'R': return FunctionKey(2);
    case 'S': return FunctionKey(3);
    default: known = false; return NamedKey::Up;
    }
}

// bytes starts with ESC [.
DecodedInput DecodeCsi(std::string_view bytes, bool moreMayCome, uint8_t extraModifiers) {
    if (bytes.size() == 2) {
        if (moreMayCome) return Incomplete();
        return KeyResult(2, KeyOfCharacter('[', Alt | extraModifiers));
    }
    if (bytes[2] == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
        if (bytes.size() == 3) return Unfinished(bytes, moreMayCome);
        const char letter = bytes[3];
        if (letter >= 'A' && letter <= 'E') return KeyResult(4, KeyOfNamed(FunctionKey(letter - 'A'), extraModifiers));
        return Dropped(letter >= 0x20 && letter < 0x7F ? 4 : 3);
    }
    if (bytes[2] == 'M') return X10Mouse(bytes, moreMayCome);

    std::size_t i = 2;
    char marker = 0;
    if (static_cast<uint8_t>(bytes[i]) >= 0x3C && static_cast<uint8_t>(bytes[i]) <= 0x3F) marker = bytes[i++];
    Parameters p;
    i = ReadParameters(bytes, i, p);
    bool intermediate = false;
    while (i < bytes.size() && static_cast<uint8_t>(bytes[i]) >= 0x20 && static_cast<uint8_t>(bytes[i]) <= 0x2F) {
        intermediate = true;
        ++i;
    }
    if (i == bytes.size()) return Unfinished(bytes, moreMayCome);
    const auto final = static_cast<uint8_t>(bytes[i]);
    // A byte that cannot be part of the sequence ends it; what came before goes.
    if (final < 0x40 || final > 0x7E) return Dropped(i);
    const std::size_t length = i + 1;
    if (p.Malformed || intermediate) return Dropped(length);
    if (marker == '<' && (final == 'M' || final == 'm')) return SgrMouse(length, p, final == 'm');
    if (marker != 0) return Dropped(length);

    bool cursorKey = false;
    const NamedKey name = CursorKeyOf(final, cursorKey);
    if (cursorKey) return NamedKeyResult(length, name, p, extraModifiers);
    switch (final) {
    case 'Z': return KeyResult(length, KeyOfNamed(NamedKey::ShiftTab, ModifiersOf(p.Value(1, 1)) | extraModifiers));
    case '~': return TildeKey(length, p, extraModifiers);
    case 'u': return KittyKey(length, p, extraModifiers);
    case '_': return Win32Key(length, p);
    case 'I':
    case 'O': return p.Count == 0 ? FocusResult(length, final == 'I') : Dropped(length);
    default: return Dropped(length);
    }
}

// bytes starts with ESC O.
DecodedInput DecodeSs3(std::string_view bytes, bool moreMayCome, uint8_t extraModifiers) {
    if (bytes.size() == 2) {
        if (moreMayCome) return Incomplete();
        return KeyResult(2, KeyOfCharacter('O', Alt | extraModifiers));
    }
    Parameters p;
    const std::size_t i = ReadParameters(bytes, 2, p);
    if (i == bytes.size()) return Unfinished(bytes, moreMayCome);
    const auto final = static_cast<uint8_t>(bytes[i]);
    if (final < 0x40 || final > 0x7E) return Dropped(i);
    const std::size_t length = i + 1;
    if (p.Malformed) return Dropped(length);
    // Older terminals put the modifier alone: ESC O 5 P.
    const uint8_t modifiers = ModifiersOf(p.Count >= 2 ? p.Value(1, 1) : p.Value(0, 1)) | extraModifiers;
    bool cursorKey = false;
    const NamedKey name = CursorKeyOf(final, cursorKey);
    if (cursorKey) return KeyResult(length, KeyOfNamed(name, modifiers));
    if (final == 'M') return KeyResult(length, KeyOfNamed(NamedKey::Enter, modifiers));
    // The numeric keypad in application mode.
    static constexpr std::string_view KeypadFinals = "jklmnopqrstuvwxyX";
    static constexpr std::string_view KeypadCharacters = "*+,-./0123456789=";
    const std::size_t at = KeypadFinals.find(static_cast<char>(final));
    if (at != std::string_view::npos) return KeyResult(length, KeyOfCharacter(static_cast<uint8_t>(KeypadCharacters[at]), modifiers));
    return Dropped(length);
}

bool StartsString(uint8_t second) {
    return second == ']' || second == 'P' || second == 'X' || second == '^' || second == '_';
}

// bytes starts with ESC and the byte that opens a string, and more came with them. The string ends
// with BEL or ESC \; only the wait for the end is limited, what has come is searched for it whole.
// A string cut short (an ESC that is no end, or no end in time) goes up to there; but ESC P and
// ESC X are also Alt-P and Alt-X with Shift or Caps Lock, and keys typed ahead come with them: cut
// short, they were those keys.
DecodedInput DecodeString(std::string_view bytes, bool moreMayCome) {
    const auto opener = static_cast<uint8_t>(bytes[1]);
    auto cutShort = [&](std::size_t length) {
        if (opener == 'P' || opener == 'X' || length == 2) return KeyResult(2, KeyOfCharacter(opener, Alt));
        return Dropped(length);
    };
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        const auto c = static_cast<uint8_t>(bytes[i]);
        if (c == Bel) return Dropped(i + 1);
        if (c != Esc) continue;
        if (i + 1 == bytes.size()) break;
        if (bytes[i + 1] == '\\') return Dropped(i + 2);
        return cutShort(i);
    }
    if (moreMayCome && bytes.size() < LongestString) return Incomplete();
    return cutShort(bytes.size());
}

DecodedInput DecodeEscape(std::string_view bytes, bool moreMayCome, const KeyTable& keys, std::size_t together) {
    if (bytes.size() >= 2 && together == 1) {
        // The ESC came alone: the Esc key, unless a sequence completes after it in time.
        const auto second = static_cast<uint8_t>(bytes[1]);
        if (second != '[' && second != 'O') return KeyResult(1, KeyOfCharacter(Esc, 0));
        const DecodedInput joined = DecodeEscape(bytes, true, keys, std::string_view::npos);
        if (joined.What != DecodedInput::Kind::Incomplete) return joined;
        return moreMayCome ? joined : KeyResult(1, KeyOfCharacter(Esc, 0));
    }
    // The terminal's own sequences first: they know what no general rule does (ESC Tab is
    // Shift-Tab on the Linux console).
    std::size_t longest = 0;
    PcKey found;
    bool longerOnTheWay = false;
    for (const KeySequence& sequence : keys) {
        if (bytes.starts_with(sequence.Bytes)) {
            if (sequence.Bytes.size() > longest) {
                longest = sequence.Bytes.size();
                found = sequence.Key;
            }
        } else if (std::string_view(sequence.Bytes).starts_with(bytes)) {
            longerOnTheWay = true;
        }
    }
    if (longest > 0) return KeyResult(longest, found);
    if (longerOnTheWay && moreMayCome) return Incomplete();

    if (bytes.size() == 1) return moreMayCome ? Incomplete() : KeyResult(1, KeyOfCharacter(Esc, 0));
    const auto second = static_cast<uint8_t>(bytes[1]);
    if (StartsString(second) && bytes.size() > 2 && together > 2) return DecodeString(bytes, moreMayCome);
    if (second == '[') return DecodeCsi(bytes, moreMayCome, 0);
    if (second == 'O') return DecodeSs3(bytes, moreMayCome, 0);
    if (second == Esc) {
        // Some terminals give Alt with a key by putting ESC before its sequence.
        if (bytes.size() == 2 && moreMayCome) return Incomplete();
        if (bytes.size() >= 3 && (bytes[2] == '[' || bytes[2] == 'O')) {
            const std::string_view inner = bytes.substr(1);
            DecodedInput result = bytes[2] == '[' ? DecodeCsi(inner, moreMayCome, Alt) : DecodeSs3(inner, moreMayCome, Alt);
            if (result.What == DecodedInput::Kind::Incomplete) return result;
            if (result.What != DecodedInput::Kind::Key && result.What != DecodedInput::Kind::Dropped) return Dropped(1);
            result.Length += 1;
            return result;
        }
        return KeyResult(1, KeyOfCharacter(Esc, 0));
    }
    if (second >= 0x80) {  // Alt with a character beyond ASCII: no PC key
        char32_t codePoint = 0;
        const DecodedInput character = DecodeUtf8(bytes.substr(1), moreMayCome, codePoint);
        if (character.What == DecodedInput::Kind::Incomplete) return character;
        return Dropped(1 + character.Length);
    }
    return KeyResult(2, KeyOfCharacter(second, Alt));
}

struct TerminfoKey {
    const char* Name;
    NamedKey Key;
    uint8_t Modifiers;
};

constexpr TerminfoKey PlainTerminfoKeys[] = {
    {"kcuu1", NamedKey::Up, 0},      {"kcud1", NamedKey::Down, 0},   {"kcub1", NamedKey::Left, 0},
    {"kcuf1", NamedKey::Right, 0},   {"khome", NamedKey::Home, 0},   {"kend", NamedKey::End, 0},
    {"kpp", NamedKey::PgUp, 0},      {"knp", NamedKey::PgDn, 0},     {"kich1", NamedKey::Ins, 0},
    {"kdch1", NamedKey::Del, 0},     {"kcbt", NamedKey::ShiftTab, 0}, {"kcbt2", NamedKey::ShiftTab, 0},
    {"kent", NamedKey::Enter, 0},    {"kri", NamedKey::Up, Shift},   {"kind", NamedKey::Down, Shift},
};

// The modified keys are named by a stem and xterm's modifier number: kLFT5 is Ctrl-Left.
struct TerminfoStem {
    const char* Stem;
    NamedKey Key;
};

constexpr TerminfoStem ModifiedTerminfoKeys[] = {
    {"kUP", NamedKey::Up},     {"kDN", NamedKey::Down},  {"kLFT", NamedKey::Left}, {"kRIT", NamedKey::Right},
    {"kHOM", NamedKey::Home},  {"kEND", NamedKey::End},  {"kPRV", NamedKey::PgUp}, {"kNXT", NamedKey::PgDn},
    {"kIC", NamedKey::Ins},    {"kDC", NamedKey::Del},
};

}  // namespace

KeyTable KeyTableFromTerminfo(const std::function<std::string(const char*)>& lookup) {
    KeyTable table;
    auto add = [&](const std::string& bytes, const PcKey& key) {
        // Single bytes are decoded as typed characters; only escape sequences need the terminal's word.
        if (bytes.size() < 2 || static_cast<uint8_t>(bytes[0]) != Esc) return;
        for (const KeySequence& known : table) {
            if (known.Bytes == bytes) return;
        }
        table.push_back({bytes, key});
    };
    for (const TerminfoKey& key : PlainTerminfoKeys) add(lookup(key.Name), KeyOfNamed(key.Key, key.Modifiers));
    for (const TerminfoStem& stem : ModifiedTerminfoKeys) {
        add(lookup(stem.Stem), KeyOfNamed(stem.Key, Shift));
        for (int number = 3; number <= 7; ++number) {
            const std::string name = std::string(stem.Stem) + std::to_string(number);
            add(lookup(name.c_str()), KeyOfNamed(stem.Key, ModifiersOf(number)));
        }
    }
    // xterm numbers twelve keys for each modifier: kf13 is Shift-F1, kf25 Ctrl-F1, kf49 Alt-F1. The
    // Linux console gives Shift-F1..F10 the codes of F11..F20, so its kf13 is Shift-F3.
    const bool consoleLayout = !lookup("kf13").empty() && lookup("kf21").empty();
    static constexpr uint8_t LevelModifiers[] = {0, Shift, Ctrl, Ctrl | Shift, Alt, Alt | Shift};
    for (int number = 1; number <= 63; ++number) {
        const std::string bytes = lookup(("kf" + std::to_string(number)).c_str());
        if (bytes.empty()) continue;
        if (number <= 12) {
            add(bytes, KeyOfNamed(FunctionKey(number - 1), 0));
        } else if (consoleLayout) {
            if (number <= 20) add(bytes, KeyOfNamed(FunctionKey(number - 11), Shift));
        } else {
            add(bytes, KeyOfNamed(FunctionKey((number - 1) % 12), LevelModifiers[(number - 1) / 12]));
        }
    }
    return table;
}

DecodedInput DecodeInput(std::string_view bytes, bool moreMayCome, const KeyTable& keys, std::size_t together) {
    const auto first = static_cast<uint8_t>(bytes[0]);
    if (first == Esc) return DecodeEscape(bytes, moreMayCome, keys, together);
    if (first >= 0x80) return DecodeTypedUtf8(bytes, moreMayCome);
    return KeyResult(1, KeyOfCharacter(first, 0));
}

void TrackMouse(MouseTracker& tracker, const MouseReport& report, std::vector<InputEvent>& events) {
    if (tracker.PositionKnown && (report.Column != tracker.Column || report.Row != tracker.Row)) {
        events.push_back(InputEvent::Move(static_cast<int16_t>(report.Column - tracker.Column),
                                          static_cast<int16_t>(report.Row - tracker.Row)));
    }
    tracker.PositionKnown = true;
    tracker.Column = report.Column;
    tracker.Row = report.Row;
    // The emulated mouse has a left and a right button; the middle one is not there.
    const int button = report.Button == 0 ? 0 : report.Button == 2 ? 1 : -1;
    switch (report.What) {
    case MouseReport::Action::Press:
        if (button < 0) break;
        tracker.Down[button] = true;
        events.push_back(InputEvent::Press(static_cast<uint8_t>(button), true));
        break;
    case MouseReport::Action::Release:
        for (int which = 0; which < 2; ++which) {
            if (!tracker.Down[which] || (report.Button != 3 && which != button)) continue;
            tracker.Down[which] = false;
            events.push_back(InputEvent::Press(static_cast<uint8_t>(which), false));
        }
        break;
    case MouseReport::Action::WheelUp: events.push_back(InputEvent::Wheel(-1)); break;
    case MouseReport::Action::WheelDown: events.push_back(InputEvent::Wheel(1)); break;
    case MouseReport::Action::Motion: break;
    }
}
