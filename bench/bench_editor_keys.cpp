// Bytes the terminal host sends for one editor key: the editor runs on the scripted machine, and
// every frame it shows is passed through the terminal host's renderer (xterm-256color), which
// sends only the cells that changed and the cursor. The figure of a key is the frame shown after
// it, against the frame after a key that changes nothing, measured in the same run.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/edit_loop.h"
#include "editor/editor_buffer.h"
#include "platform/hardware/scan_codes.h"
#include "platform/terminal/screen_renderer.h"
#include "platform/terminal/terminal_profile.h"
#include "platform/testhost/scripted_host.h"
#include "melodium/startup.h"

namespace {

class RenderingHost : public ScriptedHost {
public:
    RenderingHost() {
        std::string problem;
        Loaded = LoadTerminalProfile("xterm-256color", -1, Profile, problem);
    }
    void Present(const ScreenView& screen) override {
        ScriptedHost::Present(screen);
        Bytes.clear();
        RenderScreen(Picture, screen, Profile, Bytes);
        LastFrameBytes = Bytes.size();
    }
    TerminalProfile Profile;
    TerminalPicture Picture;
    std::string Bytes;
    std::size_t LastFrameBytes = 0;
    bool Loaded = false;
};

struct Key {
    uint8_t Character;
    uint8_t ScanCode;
};

constexpr Key Nothing{'.', 52};

Key Extended(uint8_t scan) { return {0, scan}; }

// Loads a song of 750 lines of 19 characters into the editor, presses the set-up keys and then
// the measured one; returns the bytes of the frame shown after it.
std::size_t FrameBytesAfter(const std::vector<Key>& setUp, Key measured) {
    RenderingHost host;
    int64_t at = 100;
    for (const Key& key : setUp) host.KeyAt(at += 10, key.Character, key.ScanCode);
    host.KeyAt(at += 10, measured.Character, measured.ScanCode);
    try {
        host.Run([] {
            StartModules();
            Editor = EditorState{};
            for (int16_t n = 1; n <= MaxSongLines; ++n)
                LineAt(n) = std::string_view("TONE " + std::to_string(100 + n) + " 10 ;a note");
            EditLoop();
        });
    } catch (const ScriptExhausted&) {
        // The editor waits for the next key: the last frame is the measured key's.
    }
    return host.LastFrameBytes;
}

void MeasureKey(benchmark::State& state, std::vector<Key> setUp, Key measured) {
    if (!RenderingHost().Loaded) {
        state.SkipWithError("no terminfo entry for xterm-256color");
        return;
    }
    std::size_t bytes = 0, baseline = 0;
    for (auto _ : state) {
        bytes = FrameBytesAfter(setUp, measured);
        baseline = FrameBytesAfter(setUp, Nothing);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["baseline_bytes"] = static_cast<double>(baseline);
}

const std::vector<Key> AtLineFive = {Extended(Scan::Down), Extended(Scan::Down), Extended(Scan::Down),
                                     Extended(Scan::Down), Extended(Scan::Home)};

void BM_EditorRight(benchmark::State& state) { MeasureKey(state, AtLineFive, Extended(Scan::Right)); }
void BM_EditorDownInWindow(benchmark::State& state) { MeasureKey(state, AtLineFive, Extended(Scan::Down)); }
void BM_EditorPgDn(benchmark::State& state) { MeasureKey(state, AtLineFive, Extended(Scan::PgDn)); }
// Alt-R redraws the whole screen: near the top the window stays where it is; on line 25 (after a
// PgDn, TopLine 21) it moves to TopLine 15 and every window row changes.
void BM_EditorAltRInPlace(benchmark::State& state) { MeasureKey(state, AtLineFive, Extended(19)); }
void BM_EditorAltRMovingTheWindow(benchmark::State& state) {
    std::vector<Key> setUp = AtLineFive;
    setUp.push_back(Extended(Scan::PgDn));
    MeasureKey(state, setUp, Extended(19));
}
// Typing: at the end of line 5 (appended) and in its middle (the rest of the line moves right).
void BM_EditorTypeAtLineEnd(benchmark::State& state) {
    std::vector<Key> setUp = AtLineFive;
    setUp.push_back(Extended(Scan::End));
    MeasureKey(state, setUp, {'x', 45});
}
void BM_EditorTypeInLine(benchmark::State& state) {
    std::vector<Key> setUp = AtLineFive;
    for (int i = 0; i < 5; ++i) setUp.push_back(Extended(Scan::Right));
    MeasureKey(state, setUp, {'x', 45});
}

}  // namespace

BENCHMARK(BM_EditorRight);
BENCHMARK(BM_EditorDownInWindow);
BENCHMARK(BM_EditorPgDn);
BENCHMARK(BM_EditorAltRInPlace);
BENCHMARK(BM_EditorAltRMovingTheWindow);
BENCHMARK(BM_EditorTypeAtLineEnd);
BENCHMARK(BM_EditorTypeInLine);
