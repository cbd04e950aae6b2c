#include "video.h"

#include <array>

#include "machine.h"

namespace {

struct VideoState {
    std::array<uint8_t, MaxScreenRows * ScreenColumns * 2> Cells{};
    HardwareCursor TheCursor;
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

void PresentScreen() { CurrentHost().Present(CurrentScreenView()); }
