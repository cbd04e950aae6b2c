/*
 * Keeps the visible range First to Last and the bar at Current, all positions from 1 that run
 * along the rows. MoveBar looks a key up in BarMovements, whose conditions guard the movement
 * functions, and these either redraw two entries or scroll and redraw the list. SetLast derives
 * Last from First and the page size, so it has to follow a change of First or of the geometry. The
 * two toggles change the geometry and then bring page and bar together again.
 */
#include "picker/list_view.h"

#include "toolkit/key_reader.h"
#include "picker/picker_display.h"
#include "picker/picker_settings.h"
#include "picker/picker_state.h"
#include "toolkit/screen_state.h"

namespace {

int Page() { return Picker.ColumnCount * Picker.VisibleRows; }
int Columns() { return Picker.ColumnCount; }
int Count() { return Picker.EntryCount; }

void SetPosition(int16_t& field, int value) { field = static_cast<int16_t>(value); }

// For a page that is to end with Last: its row becomes the bottom row of the list box.
void AlignFirst() {
    // With 3 columns, 5 rows and Last at 20, First becomes 20 - 1 - 12 = 7: the page runs from 7
    // to 21 and its bottom row starts at 19. First stays at the start of a row, which the column
    // arithmetic relies on.
    if (Picker.Last - Page() + 1 < 1)
        SetPosition(Picker.First, 1);
    else
        SetPosition(Picker.First,
                    Picker.Last - (Picker.Last - 1) % Columns() - (Picker.VisibleRows - 1) * Columns());
}

bool AtTopRow() { return Picker.Current <= Columns(); }
// True when nothing lies directly below, which can happen one row early: of 20 entries in 3
// columns, 18 counts as bottom although 19 and 20 follow.
bool AtBottomRow() { return Picker.Current + Columns() > Count(); }
// One column needs its own test, as a remainder by 1 is never 1.
bool AtRowStart() { return Columns() == 1 || Picker.Current % Columns() == 1; }
bool AtRowEnd() { return Picker.Current % Columns() == 0; }

void ScrollDown() {
    SetPosition(Picker.First, Picker.First + Columns());
    SetLast();
    RedrawList();
}
void ScrollUp() {
    SetPosition(Picker.First, Picker.First - Columns());
    SetLast();
    RedrawList();
}
void GoBottom() {
    // Right for one column only, where an entry is a row: 30 entries in 14 rows give First 17.
    SetPosition(Picker.First, Count() - Picker.VisibleRows + 1);
    SetPosition(Picker.Last, Count());
    SetPosition(Picker.Current, Count());
    RedrawList();
}

// Does not scroll, so the position must be on the visible page.
void MoveBarTo(int position) {
    DrawEntry(Picker.Current);
    SetPosition(Picker.Current, position);
    DrawBar(Picker.Current);
}

// Steps the bar by delta, scrolling one row when it leaves the page.
void Step(int delta) {
    // The old entry is drawn without the bar while Current still points at it.
    DrawEntry(Picker.Current);
    SetPosition(Picker.Current, Picker.Current + delta);
    if (Picker.Current > Picker.Last)
        ScrollDown();
    else if (Picker.Current < Picker.First)
        ScrollUp();
    else
        DrawBar(Picker.Current);
}

bool OneColumn() { return Columns() == 1; }
bool SeveralColumns() { return Columns() > 1; }
bool NotLastEntry() { return Picker.Current < Count(); }
bool NotFirstEntry() { return Picker.Current > 1; }

void Down() { Step(Columns()); }
void Up() { Step(-Columns()); }
void Right() { Step(1); }
void Left() { Step(-1); }
void MouseRight() { MoveBarTo(Picker.Current + 1); }
void MouseLeft() { MoveBarTo(Picker.Current - 1); }
void ToFirst() {
    if (Picker.First == 1)
        MoveBarTo(1);
    else
        GoTop();
}
void ToLastInOneColumn() {
    if (Picker.Last == Count())
        MoveBarTo(Count());
    else
        GoBottom();
}
void ToRowStart() { MoveBarTo(Picker.Current - (Picker.Current - 1) % Columns()); }
void ToRowEnd() {
    // Needs a bar that is not at the row's end, which the table checks; from there the formula
    // would reach the next row. With 3 columns, 5 gives 5 + 3 - 2 = 6.
    const int end = Picker.Current + Columns() - Picker.Current % Columns();
    MoveBarTo(end > Picker.Last ? Picker.Last : end);
}
void ToLast() {
    if (Picker.Last == Count()) {
        MoveBarTo(Count());
        return;
    }
    // Last is set first because AlignFirst computes First from it.
    SetPosition(Picker.Last, Count());
    AlignFirst();
    SetPosition(Picker.Current, Count());
    RedrawList();
}

void PageUp() {
    // First and Current each go back a page and stop at 1. With a page of 15, First 7 and Current
    // 17 become 1 and 2.
    if (Picker.First > 1) SetPosition(Picker.First, Picker.First - Page() < 1 ? 1 : Picker.First - Page());
    SetLast();
    SetPosition(Picker.Current, Picker.Current - Page() < 1 ? 1 : Picker.Current - Page());
    RedrawList();
}

void PageDown() {
    if (Picker.Last < Count()) {
        SetPosition(Picker.First, Picker.First + Page());
        SetPosition(Picker.Last, Picker.Last + Page());
        SetPosition(Picker.Current, Picker.Current + Page());
        // The page overshot the end, so it is pulled back to end with the last entry. Of 20
        // entries in pages of 15 with 3 columns, First goes from 1 to 16 and back to 7; a bar that
        // went from 10 to 25 is set to 20.
        if (Picker.Last > Count()) {
            SetPosition(Picker.Last, Count());
            AlignFirst();
            if (Picker.Current < Picker.First) {
                while (Picker.Current < Picker.First) SetPosition(Picker.Current, Picker.Current + Columns());
            } else if (Picker.Current > Picker.Last) {
                SetPosition(Picker.Current, Picker.Last);
            }
        }
        RedrawList();
        return;
    }
    // The last page is already showing, so only the bar moves.
    DrawEntry(Picker.Current);
    if (AtBottomRow())
        SetPosition(Picker.Current, Picker.Last);
    else
        SetPosition(Picker.Current, Picker.Current + Page() > Picker.Last ? Picker.Last : Picker.Current + Page());
    DrawBar(Picker.Current);
}

struct BarMovement {
    uint8_t Code;
    bool (*When)();  // the movement happens only when this holds
    void (*Act)();
};

// A code may have several rows; the first whose condition holds acts.
const BarMovement BarMovements[] = {
    {KeyCode::Down, [] { return !AtBottomRow(); }, Down},
    {KeyCode::MouseDown, [] { return !AtBottomRow(); }, Down},
    {KeyCode::Up, [] { return !AtTopRow(); }, Up},
    {KeyCode::MouseUp, [] { return !AtTopRow(); }, Up},
    {KeyCode::Right, NotLastEntry, Right},
    {KeyCode::Left, NotFirstEntry, Left},
    {KeyCode::MouseRight, [] { return !AtRowEnd() && Picker.Current < Picker.Last; }, MouseRight},
    {KeyCode::MouseLeft, [] { return !AtRowStart(); }, MouseLeft},
    {KeyCode::Home, OneColumn, ToFirst},
    {KeyCode::Home, [] { return SeveralColumns() && !AtRowStart(); }, ToRowStart},
    {KeyCode::End, OneColumn, ToLastInOneColumn},
    {KeyCode::End, [] { return SeveralColumns() && !AtRowEnd(); }, ToRowEnd},
    {KeyCode::CtrlHome, NotFirstEntry, ToFirst},
    {KeyCode::CtrlEnd, NotLastEntry, ToLast},
    {KeyCode::PgUp, NotFirstEntry, PageUp},
    {KeyCode::PgDn, NotLastEntry, PageDown},
};

void Rebuild() {
    DrawWindow();
    DrawHeader();
    RedrawList();
}

void ResizeTo(uint8_t bottom) {
    Picker.Bottom = bottom;
    // The rows strictly between ListTop and Bottom: 5 and 20 leave 14.
    Picker.VisibleRows = static_cast<uint8_t>(Picker.Bottom - Picker.ListTop - 1);
    SetLast();
}

}  // namespace

void SetLast() {
    const int last = Picker.First + Page() - 1;
    SetPosition(Picker.Last, last > Count() ? Count() : last);
}

void GoTop() {
    SetPosition(Picker.First, 1);
    SetLast();
    SetPosition(Picker.Current, 1);
    RedrawList();
}

bool MoveBar(uint8_t code) {
    bool known = false;
    for (const BarMovement& movement : BarMovements) {
        if (movement.Code != code) continue;
        known = true;
        if (movement.When()) {
            movement.Act();
            break;
        }
    }
    // True even when no condition held, so a movement key that cannot move the bar is still used
    // up and does not reach the other commands.
    return known;
}

void ToggleView() {
    Picker.Detailed = !Picker.Detailed;
    // The saved screen goes back first, since the new window may cover less than the old one.
    PutScreenBack(Picker.SavedScreen);
    ComputeGeometry();
    if (Picker.Tall) ResizeTo(PickerSettings.TallBottom);
    SetPosition(Picker.First, 1);
    SetLast();
    // Current stays on its entry while First advances by pages until the bar is visible. With 20
    // entries, a page of 15 and the bar at 20, First becomes 16; that page would be partly empty,
    // so AlignFirst moves it back.
    while (Count() > 0 && (Picker.Current < Picker.First || Picker.Current > Picker.Last)) {
        SetPosition(Picker.First, Picker.First + Page());
        const int wanted = Picker.First + Page() - 1;
        SetLast();
        if (wanted > Count()) AlignFirst();
    }
    Rebuild();
}

void ToggleTall() {
    if (Picker.Tall) {
        PutScreenBack(Picker.SavedScreen);
        Picker.Tall = false;
        ResizeTo(Picker.NormalBottom);
        // The smaller window shows fewer entries, so a bar below its end moves up to the last
        // visible one.
        if (Picker.Current > Picker.Last) SetPosition(Picker.Current, Picker.Last);
        Rebuild();
    } else if (PickerSettings.TallBottom > Picker.Bottom && PickerSettings.TallBottom <= ScreenState.ScreenRows) {
        PutScreenBack(Picker.SavedScreen);
        Picker.Tall = true;
        ResizeTo(PickerSettings.TallBottom);
        Rebuild();
    }
}
