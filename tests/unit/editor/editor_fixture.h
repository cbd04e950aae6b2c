// The editor on the scripted host: a song file in a temporary directory, keys scheduled one after
// another, the edit loop started on the loaded song, and checks of the screen's cells.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <string>
#include <string_view>
#include <vector>

#include "editor/edit_loop.h"
#include "editor/editor_buffer.h"
#include "editor/song_editor.h"
#include "editor/song_file.h"
#include "platform/hardware/scan_codes.h"
#include "platform/hardware/video.h"
#include "platform/testhost/scripted_host.h"
#include "melodium/startup.h"
#include "tests/unit/screen_expect.h"
#include "tests/unit/temp_directory.h"

// The first line of a song that did not exist.
inline const std::string NewSong = ";A new song by you";

class EditorFixture : public ::testing::Test {
protected:
    // Copies that find no room beside the song go to a state directory of the test's own.
    EditorFixture() {
        host.Config.StartDirectory = directory.Path.string();
        setenv("XDG_STATE_HOME", state.Path.c_str(), 1);
    }
    ~EditorFixture() override { unsetenv("XDG_STATE_HOME"); }

    static std::string Lines(const std::vector<std::string>& lines) {
        std::string bytes;
        for (const std::string& line : lines) bytes += line + "\r\n";
        return bytes;
    }
    void WriteSong(const std::vector<std::string>& lines, std::string_view name = "SONG.MLD") {
        directory.Write(name, Lines(lines));
    }
    // Lines 1 to count numbered "L1", "L2", ...
    static std::vector<std::string> Numbered(int count) {
        std::vector<std::string> lines;
        for (int n = 1; n <= count; ++n) lines.push_back("L" + std::to_string(n));
        return lines;
    }

    // The names in the song directory, sorted.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory.Path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A fresh machine and script, started in start.
    void Restart(const std::filesystem::path& start) {
        host = ScriptedHost{};
        host.Config.StartDirectory = start.string();
        at = 100;
    }

    // Keys, each 10 ms after the one before; an extended letter key is its Alt key.
    void Extended(uint8_t scanCode, int times = 1) {
        for (int i = 0; i < times; ++i) host.ExtendedKeyAt(at += 10, scanCode);
    }
    void Typed(std::string_view text) {
        for (const char c : text) host.KeyAt(at += 10, static_cast<uint8_t>(c), ScanCodeOfCharacter(static_cast<uint8_t>(c)));
    }
    void Control(char letter) {
        const uint8_t code = static_cast<uint8_t>(letter - 'A' + 1);
        host.KeyAt(at += 10, code, ScanCodeOfCharacter(code));
    }
    // From line 1: Down to the line, Home, Right to the column.
    void GoTo(int line, int column) {
        Extended(Scan::Down, line - 1);
        Extended(Scan::Home);
        Extended(Scan::Right, column - 1);
    }
    void Esc() { host.KeyAt(at += 10, 27, Scan::Esc); }
    void Enter() { host.KeyAt(at += 10, 13, Scan::Enter); }
    void BackspaceKey() { host.KeyAt(at += 10, 8, Scan::Backspace); }

    // EditSong on a started machine; true when it returned (false: it waits for a key not sent).
    bool RunEditSong() {
        try {
            host.Run([] {
                StartModules();
                EditSong();
            });
            return true;
        } catch (const ScriptExhausted&) {
            return false;
        }
    }
    // The menu, "E", the answer and Enter.
    void Answer(std::string_view answer) {
        Typed(answer);
        Enter();
    }
    void ReadOnly(std::string_view name) {
        std::filesystem::permissions(directory.File(name), std::filesystem::perms::owner_read);
    }

    // Loads the song and runs the edit loop on it; true when it was left with Esc. before runs on
    // the machine after the load, to set up the buffer.
    bool Edit(const std::function<void()>& before = {}, std::string_view name = "SONG.MLD") {
        bool toSave = false;
        const std::string songName(name);
        host.Run([&] {
            StartModules();
            Editor = EditorState{};
            Editor.SongFileName = std::string_view(songName);
            LoadSong(Editor.SongFileName);
            if (before) before();
            toSave = EditLoop();
        });
        return toSave;
    }
    // The editor run until it waits for a key the script does not send.
    void EditUntilIdle(const std::function<void()>& before = {}, std::string_view name = "SONG.MLD") {
        EXPECT_THROW(Edit(before, name), ScriptExhausted);
    }

    // Exact cells from (column, row): the text in one attribute.
    void ExpectCells(int column, int row, std::string_view text, uint8_t attribute) const {
        ::ExpectCells(host, column, row, text, attribute);
    }
    void ExpectBlank(int from, int to, int row) const {
        for (int column = from; column <= to; ++column)
            EXPECT_EQ(host.CharAt(column, row), ' ') << "column " << column << " row " << row;
    }
    // A window row: the text in white, then blanks to column 40.
    void ExpectWindowRow(int screenRow, std::string_view text) const {
        ExpectCells(1, screenRow, text.substr(0, 40), 15);
        ExpectBlank(static_cast<int>(std::min<std::size_t>(text.size(), 40)) + 1, 40, screenRow);
    }
    void ExpectStatus(int line, int column) const {
        const std::string number = std::to_string(line);
        ExpectCells(1, 4, "Line: ", 11);
        ExpectCells(7, 4, number, 15);
        ExpectCells(7 + static_cast<int>(number.size()), 4, "  Col: ", 11);
        ExpectCells(14 + static_cast<int>(number.size()), 4, std::to_string(column) + "        ", 15);
    }
    void ExpectCursorOn(int line, int column) const {
        EXPECT_EQ(Editor.CurrentLine, line);
        EXPECT_EQ(Editor.CurrentColumn, column);
        EXPECT_EQ(host.CursorColumn(), column);
        EXPECT_EQ(host.CursorRow(), line - Editor.TopLine + 6);
    }
    // Every window row shows its buffer line (or the mark beyond line 750).
    void ExpectWindowShowsBuffer() const {
        for (int r = 0; r < 20; ++r) {
            const int number = Editor.TopLine + r;
            if (number > 750) {
                ExpectCells(1, r + 6, "- More than allowed 750 lines -", 10);
                continue;
            }
            ExpectWindowRow(r + 6, LineAt(static_cast<int16_t>(number)).View());
        }
    }

    // Video memory of the machine, for marking cells that a write would change.
    static uint8_t* Cell(int column, int row) {
        return VideoMemory(ColourSegment) + ((row - 1) * 80 + column - 1) * 2;
    }

    TempDirectory directory;
    TempDirectory state;
    ScriptedHost host;
    int64_t at = 100;
};
