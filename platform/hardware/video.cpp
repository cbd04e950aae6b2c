#include "platform/hardware/video.h"

#include <array>

#include "platform/hardware/machine.h"

namespace {

// Work without a wait shows the screen this often; the clock is read once every so many calls.
constexpr int64_t FreshScreenMicros = 100000;
constexpr uint32_t CallsBetweenClockReadings = 256;

struct VideoState {
    std::array<uint8_t, MaxScreenRows * ScreenColumns * 2> Cells{};
    HardwareCursor TheCursor;
    int64_t LastShownMicros = 0;  // host clock
    uint32_t FreshnessCalls = 0;
};

VideoState Video;

}  // namespace

void ResetVideo() {
    Video = VideoState{};
    for (std::size_t i = 0; i < Video.Cells.size(); i += 2) {
        Video.Cells[i] = ' ';
        Video.Cells[i + 1] = 7;
    }
    if (MonochromeAdapter()) {
        Video.TheCursor.Start = 12;
        Video.TheCursor.End = 13;
    }
}

uint8_t* VideoMemory(uint16_t segment) {
    if (segment == MonochromeSegment || segment == ColourSegment) return Video.Cells.data();
    return nullptr;
}

int VideoMemoryBytes() { return CurrentConfig().ConsoleRows * ScreenColumns * 2; }

uint8_t VideoMode() { return MonochromeAdapter() ? 7 : 3; }
bool MonochromeAdapter() { return CurrentConfig().Adapter == VideoAdapter::Mda; }

HardwareCursor& Cursor() { return Video.TheCursor; }

ScreenView CurrentScreenView() {
    ScreenView view;
    view.Cells = Video.Cells.data();
    view.Rows = CurrentConfig().ConsoleRows;
    view.Columns = ScreenColumns;
    view.CursorColumn = Video.TheCursor.Column + 1;
    view.CursorRow = Video.TheCursor.Row + 1;
    view.CursorStart = Video.TheCursor.Start;
    view.CursorEnd = Video.TheCursor.End;
    view.Monochrome = MonochromeAdapter();
    return view;
}

void PresentScreen() {
    Host& host = CurrentHost();
    host.Present(CurrentScreenView());
    Video.LastShownMicros = host.NowMicros();
}

void KeepScreenFresh() {
    if (!HostAttached()) return;  // no screen to keep fresh
    if (++Video.FreshnessCalls % CallsBetweenClockReadings != 0) return;
    // Program time stands where the last wait left it; the host clock runs on during the work.
    const int64_t now = CurrentHost().NowMicros();
    if (now - ProgramTimeMicros() >= FreshScreenMicros && now - Video.LastShownMicros >= FreshScreenMicros) {
        PresentScreen();
    }
}
