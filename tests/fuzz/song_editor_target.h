// Loads any bytes as a song into the editor and types any keys at it, then checks what editing can
// never do: load a line of more than 40 characters, hold one of more than 80, count lines outside
// 0..750, write into the verb panel right of the text window, or wait for a key after the closing
// Alt-X. Returns what went wrong, empty when nothing did.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "editor/edit_loop.h"
#include "editor/editor_buffer.h"
#include "editor/editor_screen.h"
#include "editor/song_file.h"
#include "platform/hardware/console.h"
#include "platform/hardware/keyboard.h"
#include "platform/hardware/scan_codes.h"
#include "platform/hardware/video.h"
#include "platform/testhost/scripted_host.h"
#include "melodium/startup.h"
#include "toolkit/key_reader.h"

namespace EditorFuzz {

constexpr uint8_t AltX = 173;
// Right of the text window: the panel (rows 5 to 23) and the blank rows under it.
constexpr int PanelColumn = 41, PanelTop = 5, PanelBottom = 23, LastRow = 25;

// The scripted host that compares the panel with its drawing whenever the program takes a key.
class PanelWatchingHost : public ScriptedHost {
public:
    std::string Drawn;  // empty while the panel is not watched
    std::string Fault;

    // Characters of every cell, attributes of the panel's own cells (blanks take the colour of
    // whatever cleared them). Read straight from video memory: it is looked at on every poll.
    std::string Panel() const {
        const uint8_t* screen = VideoMemory(ColourSegment);
        std::string cells;
        for (int row = PanelTop; row <= LastRow; ++row)
            for (int column = PanelColumn; column <= ScreenColumns; ++column) {
                const uint8_t* cell = screen + ((row - 1) * ScreenColumns + column - 1) * 2;
                cells += static_cast<char>(cell[0]);
                if (row <= PanelBottom) cells += static_cast<char>(cell[1]);
            }
        return cells;
    }
    // Checked as each key is taken: the screen as the command before it left it.
    bool TakeInput(InputEvent& event) override {
        if (!ScriptedHost::TakeInput(event)) return false;
        if (Fault.empty() && !Drawn.empty() && Panel() != Drawn)
            Fault = "something was written right of the text window:\n" + ScreenDump();
        if (Fault.empty() && (Editor.LineCount < 0 || Editor.LineCount > MaxSongLines))
            Fault = "LineCount " + std::to_string(Editor.LineCount);
        return true;
    }
};

// The keystroke that gives each key code: its character below 128, else the scan code that the key
// reader translates into it (0: none does).
inline uint8_t ScanCodeGiving(uint8_t code) {
    static const std::array<uint8_t, 256> scanOf = [] {
        std::array<uint8_t, 256> table{};
        for (int scan = 255; scan >= 1; --scan) table[TranslateScanCode(static_cast<uint8_t>(scan))] = static_cast<uint8_t>(scan);
        return table;
    }();
    return scanOf[code];
}

// True when the code leaves the edit loop: the keys end with the one Alt-X of their own.
inline bool Leaves(uint8_t code) { return code == KeyCode::Esc || code == KeyCode::CtrlQ || code == AltX; }

inline void ScheduleKey(ScriptedHost& host, int64_t ms, uint8_t code) {
    if (code < 128) host.KeyAt(ms, code, ScanCodeOfCharacter(code));
    else host.ExtendedKeyAt(ms, ScanCodeGiving(code));
}

}  // namespace EditorFuzz

// data[0] says how many of the last bytes are key codes; the bytes between are the song file.
// Key codes that would leave the loop early, and those no key gives, are left out.
inline std::string EditSongBytes(const uint8_t* data, std::size_t size, const std::filesystem::path& directory) {
    using namespace EditorFuzz;
    if (size == 0) return "";
    const std::size_t keyCount = std::min<std::size_t>(data[0], size - 1);
    const std::size_t songSize = size - 1 - keyCount;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) std::filesystem::remove_all(entry.path());
    {
        std::ofstream out(directory / "SONG.MLD", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(songSize));
    }
    PanelWatchingHost host;
    host.Config.StartDirectory = directory.string();
    int64_t at = 100;
    for (std::size_t i = size - keyCount; i < size; ++i) {
        const uint8_t code = data[i];
        if (code == 0 || Leaves(code) || (code >= 128 && ScanCodeGiving(code) == 0)) continue;
        ScheduleKey(host, at += 10, code);
    }
    // Twice: the first may only close the help box.
    ScheduleKey(host, at += 10, AltX);
    ScheduleKey(host, at += 10, AltX);

    int exitCode = 0;
    try {
        exitCode = host.Run([&host] {
            StartModules();
            SetBreakCheck(false);  // as the program runs its services
            ClearScreen();
            DrawVerbPanel();
            host.Drawn = host.Panel();
            Editor = EditorState{};
            Editor.SongFileName = "SONG.MLD";
            LoadSong(Editor.SongFileName);
            for (int16_t n = 1; n <= MaxSongLines; ++n)
                if (LineAt(n).Length() > LoadedLineLength && host.Fault.empty())
                    host.Fault = "line " + std::to_string(n) + " loaded with " + std::to_string(LineAt(n).Length()) +
                                 " characters";
            EditLoop();
        });
    } catch (const ScriptExhausted&) {
        return "the editor waited for a key after Alt-X";
    }
    if (!host.Fault.empty()) return host.Fault;
    if (exitCode != -1) return "the program ended with exit code " + std::to_string(exitCode);
    for (int16_t n = 1; n <= MaxSongLines; ++n)
        if (LineAt(n).Length() > MaxLineLength) return "line " + std::to_string(n) + " is longer than 80";
    if (Editor.LineCount < 0 || Editor.LineCount > MaxSongLines) return "LineCount " + std::to_string(Editor.LineCount);
    if (host.Panel() != host.Drawn) return "something was written right of the text window:\n" + host.ScreenDump();
    return "";
}
