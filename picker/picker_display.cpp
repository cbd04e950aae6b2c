/*
 * Draws the picker window by turning list positions and the shared Picker record into characters
 * and attributes at screen cells. ComputeGeometry has to run before the drawing functions, because
 * they read the edges and column count it leaves in Picker. DrawWindow fills and frames the boxes;
 * DrawHeader and RedrawList then put the text inside. An entry is placed by its distance from
 * Picker.First. The help box saves the whole screen on the heap and puts it back afterwards.
 */
#include "picker/picker_display.h"

#include <algorithm>

#include "picker/entry_list.h"
#include "platform/dos/heap.h"
#include "toolkit/key_reader.h"
#include "picker/picker_settings.h"
#include "platform/hardware/console.h"
#include "toolkit/screen_state.h"
#include "toolkit/screen_writer.h"
#include "text/string_helpers.h"

namespace {

// A cell is an entry's text between two blanks; five cells fill the 70 columns inside a window
// whose edges are 71 apart.
constexpr int CellWidth = 14;
constexpr int HeaderRows = 4;
constexpr int DefaultTop = 5;
constexpr int DefaultRows = 8;
constexpr int MaxListRows = 23;
constexpr int MaxColumns = 5;
constexpr uint8_t ShadowCharacter = 219;
const char EnterSign[] = {17, static_cast<char>(217), 0};

// ComputeGeometry puts ListTop four rows below Top for a header and on Top itself without one, so
// no separate flag is kept.
bool HasHeader() { return Picker.ListTop != Picker.Top; }

// Positions count from 1 and fill the grid row by row. With First 1 and five columns, position 7
// falls in the second row and second column: ListTop + 2 and Left + 15. ColumnCount must not be 0.
int RowOf(int position) { return Picker.ListTop + 1 + (position - Picker.First) / Picker.ColumnCount; }
int ColumnOf(int position) {
    return Picker.Left + 1 + ((position - Picker.First) % Picker.ColumnCount) * CellWidth;
}

void Frame(int column, int row, const String255& text) {
    PutText(static_cast<uint8_t>(column), static_cast<uint8_t>(row),
            MakeAttr(PickerSettings.FrameColor, PickerSettings.FrameBackground), text);
}
void KeyName(int column, int row, const String255& text) {
    PutText(static_cast<uint8_t>(column), static_cast<uint8_t>(row),
            MakeAttr(PickerSettings.KeyColor, PickerSettings.FrameBackground), text);
}

// The entry's line between two blanks, in its cell.
void PutCell(int position, const FileEntry& entry, uint8_t attribute) {
    String255 text = " ";
    text += EntryLine(entry);
    text += ' ';
    PutText(static_cast<uint8_t>(ColumnOf(position)), static_cast<uint8_t>(RowOf(position)), attribute, text);
}

void DrawCell(int position, uint8_t attribute) {
    if (position < Picker.First || position > Picker.Last) return;
    const FileEntry* entry = EntryAt(position);
    if (entry != nullptr) PutCell(position, *entry, attribute);
}

uint8_t EntryAttribute(const FileEntry& entry) {
    return MakeAttr(IsDirectory(entry) ? PickerSettings.DirectoryColor : PickerSettings.FileColor,
                    PickerSettings.ListBackground);
}

struct Joints {
    uint8_t Left, Right;
};
// The characters where the dividing line meets the left and right edges. Styles 6 to 9 share the
// pairs of 1 to 4; other styles get blanks.
Joints JointsOf(int style) {
    switch (style) {
    case 1: case 6: return {195, 180};
    case 2: case 7: return {204, 185};
    case 3: case 8: return {199, 182};
    case 4: case 9: return {198, 181};
    default: return {' ', ' '};
    }
}

String255 One(uint8_t character) { return String255(std::string(1, static_cast<char>(character))); }

// Eighty cells of two bytes per row: 25 rows need 4000 bytes for 2000 cells. Saving and restoring
// each work this out afresh, so ScreenRows must stay the same while a copy is held.
uint32_t ScreenCopyBytes() { return static_cast<uint32_t>(ScreenState.ScreenRows) * 160; }
uint16_t ScreenCells() { return static_cast<uint16_t>(ScreenState.ScreenRows * 80); }

// The directory and pattern on the header box or the top frame, shortened from the left to fit.
void ShowPath() {
    String255 text = Picker.Directory;
    text += Picker.Pattern;
    text = text.Copy(1, 80);
    const int room = Picker.Right - Picker.Left;
    const int row = HasHeader() ? Picker.Top + 2 : Picker.Top;
    // Text starts at Left + 2, so room - 2 characters end just before the right edge. With edges
    // 71 apart, 69 characters still pass unshortened.
    if (text.Length() > room - 2) {
        const int kept = HasHeader() ? room - 4 : room - 3;
        text = ShortenFromLeft(text, kept + 1);
    }
    Frame(Picker.Left + 2, row, text);
}

}  // namespace

// Reads Picker.Detailed, which must be set first. Five name columns give a width of 71, so a
// centred window has Left 4 and Right 75. ColumnCount and VisibleRows may change here while First
// and Last stay as they are, so the page may need working out again.
void ComputeGeometry() {
    const int screenRows = ScreenState.ScreenRows;
    const int columns = std::clamp<int>(PickerSettings.Columns, 1, MaxColumns);
    const int width = Picker.Detailed ? 54 : columns * CellWidth + 1;
    int left;
    if (PickerSettings.WindowLeft >= 1 && PickerSettings.WindowLeft <= 80)
        left = std::min<int>(PickerSettings.WindowLeft, 80 - width);
    else
        left = (80 - width) / 2;
    int rows = PickerSettings.ListRows >= 1 && PickerSettings.ListRows <= MaxListRows ? PickerSettings.ListRows
                                                                                        : DefaultRows;
    int top = PickerSettings.WindowTop >= 1 && PickerSettings.WindowTop <= screenRows - 2 ? PickerSettings.WindowTop
                                                                                          : DefaultTop;
    const bool header = PickerSettings.ShowHeader && top + HeaderRows < screenRows - 2;
    int listTop = header ? top + HeaderRows : top;
    int bottom = listTop + rows + 1;
    // A window that is too low is first moved up whole. With a header, 23 list rows and top 5 on
    // 25 rows, bottom 33 becomes 25 and listTop 1; the header needs listTop 5, so rows shrinks to
    // 19 and top becomes 1.
    if (bottom > screenRows) {
        bottom = screenRows;
        listTop = bottom - rows - 1;
        // A window taller than the screen keeps its top on row 1 and loses list rows instead.
        const int firstListTop = header ? 1 + HeaderRows : 1;
        if (listTop < firstListTop) {
            listTop = firstListTop;
            rows = bottom - listTop - 1;
        }
        top = header ? listTop - HeaderRows : listTop;
    }
    Picker.Left = static_cast<uint8_t>(left);
    Picker.Right = static_cast<uint8_t>(left + width);
    Picker.Top = static_cast<uint8_t>(top);
    Picker.ListTop = static_cast<uint8_t>(listTop);
    Picker.Bottom = static_cast<uint8_t>(bottom);
    Picker.VisibleRows = static_cast<uint8_t>(rows);
    Picker.ColumnCount = static_cast<uint8_t>(Picker.Detailed ? 1 : columns);
}

// The fills cover the edge cells too, so they have to come before the frame.
void DrawWindow() {
    const PickerSettingsRecord& s = PickerSettings;
    const int16_t left = Picker.Left, top = Picker.Top, right = Picker.Right, bottom = Picker.Bottom;
    const int16_t listTop = Picker.ListTop;
    if (!HasHeader()) {
        FillArea(left, top, right, bottom, s.FileColor, s.ListBackground);
    } else {
        FillArea(left, top, right, static_cast<int16_t>(listTop - 1), s.FrameColor, s.FrameBackground);
        FillArea(left, listTop, right, bottom, s.FileColor, s.ListBackground);
    }
    if (s.FrameStyle >= 5 && s.FrameStyle <= 9) {
        DrawFrame(left, top, right, bottom, s.FrameColor, s.FrameBackground, s.FrameStyle - 5);
        // The shadow takes one column right of the window and one row below it, so it is left out
        // when either would fall off the screen.
        if (right < 80 && bottom < ScreenState.ScreenRows) {
            const String255 shadow = One(ShadowCharacter);
            for (int row = top + 1; row <= bottom + 1; ++row)
                PutText(static_cast<uint8_t>(right + 1), static_cast<uint8_t>(row), ScreenState.ShadowAttr, shadow);
            PutText(static_cast<uint8_t>(left + 1), static_cast<uint8_t>(bottom + 1), ScreenState.ShadowAttr,
                    RepeatChar(static_cast<uint8_t>(right - left), ShadowCharacter));
        }
    } else {
        DrawFrame(left, top, right, bottom, s.FrameColor, s.FrameBackground, s.FrameStyle);
    }
    if (HasHeader()) {
        DrawHorizontalLine(static_cast<int16_t>(left + 1), static_cast<int16_t>(right - 1), listTop, s.FrameColor,
                           s.FrameBackground, s.FrameStyle);
        const Joints joints = JointsOf(s.FrameStyle);
        Frame(left, listTop, One(joints.Left));
        Frame(right, listTop, One(joints.Right));
    }
}

void DrawHeader() {
    if (!HasHeader()) {
        ShowPath();
        return;
    }
    const int left = Picker.Left, top = Picker.Top, right = Picker.Right;
    const int32_t files = Picker.EntryCount - Picker.DirectoryCount;
    // One or two name columns leave at most 28 columns inside, so this short layout omits the byte
    // total and the help and toggle keys.
    if (Picker.ColumnCount < 3 && !Picker.Detailed) {
        ShowPath();
        KeyName(left + 2, top + 1, EnterSign);
        Frame(left + 5, top + 1, "Select");
        Frame(left + 2, top + 3, "Files: ");
        Frame(left + 9, top + 3, NumberText(files));
        return;
    }
    // Clears the three text rows so that a shorter number or path leaves nothing of the old one;
    // ShowPath has to come after it.
    FillArea(static_cast<int16_t>(left + 1), static_cast<int16_t>(top + 1), static_cast<int16_t>(right - 1),
             static_cast<int16_t>(Picker.ListTop - 1), PickerSettings.FrameColor, PickerSettings.FrameBackground);
    Frame(left + 2, top + 3, "Matching files: ");
    Frame(left + 18, top + 3, NumberText(files));
    String255 total = "Total bytes: ";
    total += NumberText(Picker.TotalBytes);
    Frame(right - total.Length() - 1, top + 3, total);
    if (PickerSettings.AllowHelp) {
        KeyName(left + 2, top + 1, "F1");
        Frame(left + 5, top + 1, "Help");
    }
    const int x = left - 1 + (right - left) / 2 - 6;
    KeyName(x, top + 1, EnterSign);
    Frame(x + 3, top + 1, "Select");
    if (PickerSettings.AllowViewToggle) {
        KeyName(right - 13, top + 1, "Space");
        Frame(right - 7, top + 1, "Toggle");
    }
    ShowPath();
}

void DrawEntry(int position) {
    const FileEntry* entry = EntryAt(position);
    if (entry != nullptr) DrawCell(position, EntryAttribute(*entry));
}

void DrawBar(int position) {
    DrawCell(position, MakeAttr(PickerSettings.BarColor, PickerSettings.BarBackground));
}

// Expects First, Last and Current to be settled; a Current outside the page leaves no bar.
void RedrawList() {
    // A last row that is only partly filled would keep names from the page shown before. With
    // First 6, eight rows of five and 43 entries, the cells of positions 44 and 45 are not written
    // by the loop below.
    if (Picker.ColumnCount > 1 && Picker.Last == Picker.EntryCount)
        FillArea(static_cast<int16_t>(Picker.Left + 1), static_cast<int16_t>(Picker.Bottom - 1),
                 static_cast<int16_t>(Picker.Right - 1), static_cast<int16_t>(Picker.Bottom - 1),
                 PickerSettings.FileColor, PickerSettings.ListBackground);
    // One walk along the page instead of a search from the head for every cell.
    const FileEntry* entry = EntryAt(Picker.First);
    for (int position = Picker.First; position <= Picker.Last && entry != nullptr; ++position) {
        // The current entry is skipped so that its cell is written once, straight in the bar's
        // colours.
        if (position != Picker.Current) PutCell(position, *entry, EntryAttribute(*entry));
        // When positions count from Tail, the next position is the previous node.
        entry = Picker.Forward ? NextEntry(entry) : PreviousEntry(entry);
    }
    DrawBar(Picker.Current);
}

bool RoomForScreenCopy() { return LargestFreeBlock() >= ScreenCopyBytes(); }

// The caller owns the copy and ends with RestoreWholeScreen; PutScreenBack restores the screen but
// keeps the copy for another time.
uint8_t* CopyWholeScreen() {
    if (!RoomForScreenCopy()) return nullptr;
    auto* copy = static_cast<uint8_t*>(HeapAllocate(ScreenCopyBytes()));
    if (copy != nullptr) CopyFromScreen(ScreenWriter.ScreenBase, copy, ScreenCells());
    return copy;
}

void PutScreenBack(const uint8_t* copy) {
    if (copy != nullptr) CopyToScreen(copy, ScreenWriter.ScreenBase, ScreenCells());
}

void RestoreWholeScreen(uint8_t* copy) {
    PutScreenBack(copy);
    HeapRelease(copy);
}

void ShowHelp() {
    const int screenRows = ScreenState.ScreenRows;
    // The box is 72 by 5 cells. It lines up with the window while Left is 8 or less; a Top too low
    // for it gives row 9 on 25 rows.
    const int hx = Picker.Left + 72 <= 80 ? Picker.Left : 3;
    const int hy = Picker.Top + 5 <= screenRows ? Picker.Top : (screenRows - 5) / 2 - 1;
    uint8_t* copy = CopyWholeScreen();
    if (copy == nullptr) return;
    const PickerSettingsRecord& s = PickerSettings;
    DrawFilledFrame(static_cast<int16_t>(hx), static_cast<int16_t>(hy), static_cast<int16_t>(hx + 71),
                    static_cast<int16_t>(hy + 4), s.FrameColor, s.FrameBackground, 1);
    if (s.AllowDirectoryChange) {
        KeyName(hx + 18, hy + 1, "Alt-C");
        PutColouredText(static_cast<uint8_t>(hx + 26), static_cast<uint8_t>(hy + 1), Colour::White, s.FrameBackground,
                        "change to new drive/directory");
        KeyName(hx + 18, hy + 2, "Alt-B");
        PutColouredText(static_cast<uint8_t>(hx + 26), static_cast<uint8_t>(hy + 2), Colour::White, s.FrameBackground,
                        "backup to parent directory");
    }
    PutCentredText(static_cast<int16_t>(hx), static_cast<int16_t>(hx + 72), static_cast<int16_t>(hy), Colour::Yellow,
                   s.FrameBackground, " Press any key ");
    ReadKeyCode();
    RestoreWholeScreen(copy);
}

// The box is 55 columns wide, so it lines up with the window while Left is 25 or less. Nothing
// underneath is saved here; a caller that wants it back takes a copy first.
int DrawDialogBox(const char* title) {
    const int dx = Picker.Left + 55 <= 80 ? Picker.Left : 11;
    const PickerSettingsRecord& s = PickerSettings;
    DrawFilledFrame(static_cast<int16_t>(dx), Picker.Top, static_cast<int16_t>(dx + 54),
                    static_cast<int16_t>(Picker.Top + 2), s.FrameColor, s.FrameBackground, 2);
    PutCentredText(static_cast<int16_t>(dx), static_cast<int16_t>(dx + 55), Picker.Top, s.KeyColor,
                   s.FrameBackground, title);
    return dx + 1;
}
