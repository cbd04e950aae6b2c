#include "platform/dos/video_bios.h"

#include "platform/hardware/console.h"
#include "platform/hardware/machine.h"
#include "platform/hardware/video.h"

namespace {

struct BiosState {
    uint32_t RetraceReads = 0;
    bool InterruptsOn = true;
};

BiosState Bios;

bool HasVga() { return CurrentConfig().Adapter == VideoAdapter::Vga; }
bool HasEgaOrVga() {
    const VideoAdapter adapter = CurrentConfig().Adapter;
    return adapter == VideoAdapter::Ega || adapter == VideoAdapter::Vga;
}

}  // namespace

void ResetVideoBios() { Bios = BiosState{}; }

void VideoBios(Registers& r) {
    HardwareCursor& cursor = Cursor();
    switch (r.AH()) {
    case 0x0F:  // current mode
        r.SetAL(VideoMode());
        r.SetAH(ScreenColumns);
        r.SetBH(0);
        break;
    case 0x03:  // cursor position and shape
        r.SetDH(cursor.Row);
        r.SetDL(cursor.Column);
        r.SetCH(cursor.Start);
        r.SetCL(cursor.End);
        break;
    case 0x02:  // set cursor position; the console's rows are the limit
        if (r.BH() == 0 && r.DL() < ScreenColumns && r.DH() < ConsoleRows()) {
            cursor.Column = r.DL();
            cursor.Row = r.DH();
        }
        break;
    case 0x01:  // cursor shape
        cursor.Start = r.CH() & 0x3F;
        cursor.End = r.CL() & 0x1F;
        break;
    case 0x11:  // character generator: 1130h tells the rows on an EGA or VGA
        if (r.AL() == 0x30 && HasEgaOrVga()) r.SetDL(static_cast<uint8_t>(ConsoleRows() - 1));
        break;
    case 0x1C:  // VGA save/restore state size
        if (HasVga()) r.SetAL(0x1C);
        break;
    case 0x12:  // alternate select
        if (r.BL() == 0x32 && HasVga()) {
            r.SetAL(0x12);
        } else if (r.BL() == 0x10 && HasEgaOrVga()) {
            r.SetBH(MonochromeAdapter() ? 1 : 0);
            r.SetBL(3);     // 256 KiB
            r.CX = 0x0009;  // switch settings of a colour monitor
        }
        break;
    default:
        break;
    }
}

uint8_t RetraceStatus() {
    const uint32_t read = Bios.RetraceReads++;
    if (read % 64 == 63) return 0x09;
    return read % 2 == 0 ? 0x01 : 0x00;
}

uint32_t RetraceStatusReads() { return Bios.RetraceReads; }

void DisableInterrupts() { Bios.InterruptsOn = false; }
void EnableInterrupts() { Bios.InterruptsOn = true; }
bool InterruptsEnabled() { return Bios.InterruptsOn; }
