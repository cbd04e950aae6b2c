/*
 * Draws the editor's screen from the Editor state: the text window in columns 1 to 40, the panel
 * beside it, the mode box, the title and the status. ShownRows remembers what each text row holds,
 * so RefreshWindow writes just the rows that differ; code that draws over the text must be
 * followed by FullRedraw, which forgets them. Scrolling goes from ScrollWindow to RefreshWindow to
 * ShowStatus. The drawing steps leave the console cursor where they stopped, and ShowStatus, run
 * last, puts it back on the cell being edited.
 */
#include "editor/editor_screen.h"

#include <cstdio>
#include <string>

#include "platform/hardware/console.h"
#include "editor/editor_buffer.h"
#include "song_format/note_table.h"
#include "toolkit/screen_writer.h"
#include "text/string_helpers.h"

namespace {

constexpr int ModeBoxColumn = 61;
constexpr int PanelColumn = 41;
constexpr int RulerRow = 5;
constexpr int WrapMarkColumn = 29;
constexpr char NeverShown = '\0';  // no line equals a text of one character 0
constexpr std::string_view BeyondTheSong = "- More than allowed 750 lines -";
constexpr std::string_view TitleLabel = "File Loaded : ";

// The CP437 box-drawing characters of the frames. A tee is a vertical with a branch to the side it
// names; the double ones join the help box's double top line to its single verticals.
namespace Box {
constexpr char Horizontal = '\xC4', Vertical = '\xB3';
constexpr char TopLeft = '\xDA', TopRight = '\xBF', BottomLeft = '\xC0', BottomRight = '\xD9';
constexpr char TeeRight = '\xC3', TeeLeft = '\xB4';
constexpr char DoubleHorizontal = '\xCD', DoubleTopLeft = '\xD5', DoubleTopRight = '\xB8';
constexpr char DoubleTeeRight = '\xC6', DoubleTeeLeft = '\xB5';
}  // namespace Box

// The count must not be negative, as the cast would turn it into a huge length.
std::string Chars(int count, char character) { return std::string(static_cast<std::size_t>(count), character); }

// A frame's row: left, count times fill, right.
std::string FrameRow(char left, int count, char fill, char right) { return left + Chars(count, fill) + right; }

// TopLine lies on FirstWindowRow, and each later line one row lower.
int CursorScreenRow() { return Editor.CurrentLine - Editor.TopLine + FirstWindowRow; }

// The two frame characters and 38 between them make 40 columns, 41 to 80.
void PanelRow(int row, char left, char fill, char right) {
    MoveCursor(PanelColumn, row);
    Say(Colour::Cyan, FrameRow(left, 38, fill, right));
}

void PanelText(int row, int colour, std::string_view text) {
    MoveCursor(PanelColumn + 2, row);
    Say(colour, text);
}

struct HelpEntry {
    int Row;
    std::string_view Key;
    std::string_view Description;
};

constexpr HelpEntry HelpEntries[] = {
    {6, "Home       ", " Go to Start of Line "},    {7, "End        ", " Go to End of Line  "},
    {8, "LeftArrow  ", " Go Left 1 Space "},        {9, "RightArrow ", " Go Right 1 Space "},
    {10, "UpArrow    ", " Go Up 1 Line "},          {11, "DownArrow  ", " Go Down 1 Line "},
    {12, "PgUp       ", " Go Up 20 Rows "},         {13, "PgDn       ", " Go Down 20 Rows "},
    {14, "Del        ", " Delete Char at Cursor "}, {15, "Ins        ", " Toggle Insert Mode"},
    {16, "Alt-R      ", " Redraw Screen "},         {17, "Alt-J      ", " Join Lines "},
    {18, "Ctrl-Y     ", " Delete Line "},           {19, "Alt-P      ", " Play Song/Sound"},
    {20, "Alt-S      ", " Save w/o Exiting"},       {21, "Alt-X      ", " Exit w/o Saving"},
    {23, "Esc        ", " Exit and Save "},
};

// A row of the note table: the name, then each octave's frequency in the panel's columns (the
// fourth one right-aligned, where the frequencies reach four digits).
std::string NoteRow(int note) {
    // The table runs octave by octave, so the same note in the next octave lies
    // NoteTableNotesPerOctave entries further on.
    const auto hz = [note](int octave) { return NoteTableHz[octave * NoteTableNotesPerOctave + note]; };
    char row[64];
    std::snprintf(row, sizeof row, "  %-6s%-4u%-4u%-4u%4u %-5u%-5u", NoteTableNames[note], hz(0), hz(1), hz(2), hz(3),
                  hz(4), hz(5));
    return row;
}

// Each of the four rows is 20 characters wide, filling columns 61 to 80; the top one is 6 for the
// left frame, 8 for the name and 6 for the right. A changed label needs its fill counts changed
// with it.
void DrawModeBox() {
    MoveCursor(ModeBoxColumn, 1);
    Say(Colour::Cyan, FrameRow(Box::TopLeft, 4, Box::Horizontal, Box::TeeLeft));
    Say(Colour::Yellow, "Melodium");
    Say(Colour::Cyan, FrameRow(Box::TeeRight, 4, Box::Horizontal, Box::TopRight));
    ShowInsertMode();
    MoveCursor(ModeBoxColumn, 3);
    // No colour is set here: the row's left edge takes the one current after ShowInsertMode, whose
    // last piece is cyan.
    WriteText(Box::Vertical + Chars(4, ' '));
    Say(Colour::Yellow, "Alt-H=Help");
    Say(Colour::Cyan, Chars(4, ' ') + Box::Vertical);
    MoveCursor(ModeBoxColumn, 4);
    Say(Colour::Cyan,
        Box::BottomLeft + Chars(3, Box::Horizontal) + " Alt-P=Play " + Chars(3, Box::Horizontal) + Box::BottomRight);
}

// 28 dashes, the mark in column 29 and 11 more dashes span the 40 columns of the text window.
void DrawRuler() {
    MoveCursor(1, RulerRow);
    Say(Colour::Cyan, Chars(WrapMarkColumn - 1, '-'));
    Say(Colour::LightCyan, "+");
    Say(Colour::Cyan, Chars(TextWindowColumns - WrapMarkColumn, '-'));
}

// Blanks from column to the window's edge. Song lines can be twice as wide as the window, so a
// column past 40 is normal and means there is nothing to blank.
void ClearRowTail(int column, int row) {
    if (column <= TextWindowColumns)
        FillArea(static_cast<int16_t>(column), static_cast<int16_t>(row), TextWindowColumns, static_cast<int16_t>(row),
                 Colour::LightGrey, Colour::Black);
}

}  // namespace

// The name as row 3 shows it in room columns: whole, or shortened from the left.
String255 NameThatFits(const String255& name, int room) {
    return name.Length() <= room ? name : ShortenFromLeft(name, room);
}

void DrawTitle() {
    MoveCursor(1, 1);
    Say(Colour::LightCyan, "Melodium - VORTEL BBS Chat Sound Composer");
    MoveCursor(1, 2);
    Say(Colour::Yellow, "Compose, play and install your board's chat song");
    MoveCursor(1, MessageRow);
    Say(Colour::LightCyan, TitleLabel);
    // The label takes 14 columns of the row, and the name gets the rest.
    Say(Colour::Yellow,
        NameThatFits(Editor.SongFileName, MessageRowColumns - static_cast<int>(TitleLabel.size())).View());
}

// Leaves the console cursor at the row's start.
void ClearMessageRow() {
    FillArea(1, MessageRow, MessageRowColumns, MessageRow, Colour::LightGrey, Colour::Black);
    MoveCursor(1, MessageRow);
}

// Both labels are 15 characters long, so either one fully covers the other. The console cursor
// stays in the mode box; a caller that goes on editing needs ShowStatus afterwards.
void ShowInsertMode() {
    MoveCursor(ModeBoxColumn, 2);
    Say(Colour::Cyan, Box::Vertical + Chars(1, ' '));
    if (Editor.InsertMode) Say(Colour::White, "  Insert Mode  ");
    else Say(Colour::LightCyan, " Typeover Mode ");
    Say(Colour::Cyan, Chars(2, ' ') + Box::Vertical);
}

void DrawVerbPanel() {
    PanelRow(5, Box::TopLeft, Box::Horizontal, Box::TopRight);
    for (int row : {6, 7, 9}) PanelRow(row, Box::Vertical, ' ', Box::Vertical);
    for (int row : {8, 10}) PanelRow(row, Box::TeeRight, Box::Horizontal, Box::TeeLeft);
    // These twelve rows, 11 to 22, hold the note table, one note to a row, with the bottom frame
    // on 23. The frames come first because each PanelRow blanks its inside.
    for (int row = 11; row <= 22; ++row) PanelRow(row, Box::Vertical, ' ', Box::Vertical);
    PanelText(6, Colour::LightCyan, "  Verbs:  TONE [hz] [1/100's sec] ");
    PanelText(7, Colour::LightCyan, "          WAIT [1/100's sec]      ");
    PanelText(9, Colour::LightGreen, "  Note  Frequencies (hz)           ");
    for (int note = 0; note < NoteTableNotesPerOctave; ++note) PanelText(11 + note, Colour::Yellow, NoteRow(note));
    // 4, 31 and 5 characters make up the panel's 40 columns.
    MoveCursor(PanelColumn, 23);
    Say(Colour::Cyan, FrameRow(Box::BottomLeft, 2, Box::Horizontal, Box::TeeLeft));
    Say(Colour::LightCyan, " Press Escape to Save and Quit ");
    Say(Colour::Cyan, FrameRow(Box::TeeRight, 3, Box::Horizontal, Box::BottomRight));
}

// Covers columns 1 to 40 from row 5 to 24, ruler and text included, without touching ShownRows.
// The framed rows are drawn first, as their blanks would wipe out the entries.
void DrawHelpBox() {
    MoveCursor(1, 5);
    Say(Colour::Cyan, FrameRow(Box::DoubleTopLeft, 10, Box::DoubleHorizontal, Box::DoubleTeeLeft));
    Say(Colour::White, " Melodium Help ");
    Say(Colour::Cyan, FrameRow(Box::DoubleTeeRight, 11, Box::DoubleHorizontal, Box::DoubleTopRight));
    for (int row = 6; row <= 23; ++row) {
        MoveCursor(1, row);
        Say(Colour::Cyan, FrameRow(Box::Vertical, 38, ' ', Box::Vertical));
    }
    MoveCursor(1, 24);
    Say(Colour::Cyan, FrameRow(Box::BottomLeft, 10, Box::Horizontal, Box::TeeLeft));
    Say(Colour::Yellow, " Press any key ");
    Say(Colour::Cyan, FrameRow(Box::TeeRight, 11, Box::Horizontal, Box::BottomRight));
    for (const HelpEntry& entry : HelpEntries) {
        MoveCursor(3, entry.Row);
        Say(Colour::LightCyan, entry.Key);
        Say(Colour::White, entry.Description);
    }
}

// Also pulls the column back to the line's end, recounts the lines and puts the cursor on its cell.
void ShowStatus() {
    // A move to a shorter line is settled here: column 30 on a line of 12 characters becomes 13,
    // the place just after its end.
    const int16_t end = static_cast<int16_t>(LineLength() + 1);
    if (Editor.CurrentColumn > end) Editor.CurrentColumn = end;
    MoveCursor(1, StatusRow);
    Say(Colour::LightCyan, "Line: ");
    Say(Colour::White, NumberText(Editor.CurrentLine).View());
    Say(Colour::LightCyan, "  Col: ");
    Say(Colour::White, NumberText(Editor.CurrentColumn).View());
    // The blanks cover digits left over from a longer line or column number.
    WriteText("        ");
    RecountLines();
    // Comes last, since the status text has moved the console cursor away.
    MoveCursor(Editor.CurrentColumn, CursorScreenRow());
}

// Records the current line as already on screen, so that RefreshWindow will skip its row. A line
// outside the window has no entry and is passed over.
void RememberRow() {
    const int entry = Editor.CurrentLine - Editor.TopLine;
    if (entry >= 0 && entry < TextWindowRows) Editor.ShownRows[entry] = CurrentText();
}

// Also trims the line's end, then blanks the row after the cursor and keeps what it shows.
void ShowCutLine() {
    // Trimming comes first because ShowStatus then pulls the column back to the new end, and the
    // blanking below starts from that column.
    TrimLineEnd();
    ShowStatus();
    ClearRowTail(Editor.CurrentColumn, CursorScreenRow());
    RememberRow();
}

// Writes what fits in the window and then moves the cursor as if the whole text had been written,
// so that the panel from column 41 on stays intact. Five characters at column 38 show three and
// leave the cursor at 43. On a row outside the window nothing is written and the cursor stays.
void WriteInWindow(std::string_view text) {
    const int column = CursorColumn();
    const int row = CursorRow();
    if (row < FirstWindowRow || row >= FirstWindowRow + TextWindowRows) return;
    const int room = TextWindowColumns - column + 1;
    if (room > 0) WriteText(text.substr(0, static_cast<std::size_t>(room)));
    MoveCursor(column + static_cast<int>(text.size()), row);
}

// Also keeps the cursor on line 750 at most and ends with ShowStatus.
void RefreshWindow() {
    // PageDown relies on this, as it adds a whole step without checking the line.
    if (Editor.CurrentLine >= MaxSongLines) Editor.CurrentLine = MaxSongLines;
    for (int r = 1; r <= Editor.WindowRows; ++r) {
        const int16_t number = static_cast<int16_t>(Editor.TopLine + r - 1);
        const int row = r + FirstWindowRow - 1;
        // ShownRows has TextWindowRows entries, so WindowRows must not be larger than that.
        SongLine& shown = Editor.ShownRows[r - 1];
        if (number > MaxSongLines) {
            MoveCursor(1, row);
            Say(Colour::LightGreen, BeyondTheSong);
            // Remembered like a line, so that a song line returning to this row is seen as
            // different and the rest of the notice is blanked.
            shown = BeyondTheSong;
            ClearRowTail(CursorColumn(), row);
            continue;
        }
        const SongLine& line = LineAt(number);
        if (line == shown) continue;
        MoveCursor(1, row);
        SetTextColor(Colour::White);
        if (!line.Empty()) WriteInWindow(line.View());
        // The new text covers the old one up to its own length, so blanking is needed just when
        // the old one was longer. An empty line writes nothing and leaves the whole row to this
        // step.
        if (shown.Length() > line.Length()) ClearRowTail(line.Length() + 1, row);
        shown = line;
    }
    ShowStatus();
}

// A window that would miss the cursor's line is put to end just above it, within the song; then
// RefreshWindow.
void ScrollWindow(int16_t delta) {
    // TopLine may leave the song here, for example 11 - 20 = -9; the steps below settle it before
    // anything is drawn.
    Editor.TopLine = static_cast<int16_t>(Editor.TopLine + delta);
    if (Editor.CurrentLine < Editor.TopLine || Editor.CurrentLine >= Editor.TopLine + Editor.WindowRows)
        Editor.TopLine = static_cast<int16_t>(Editor.CurrentLine - Editor.WindowRows);
    if (Editor.TopLine < 1) Editor.TopLine = 1;
    else if (Editor.TopLine >= MaxSongLines) Editor.TopLine = MaxSongLines - TextWindowRows + 1;
    RefreshWindow();
}

void FullRedraw() {
    ClearScreen();
    DrawModeBox();
    DrawRuler();
    DrawVerbPanel();
    // Forces every row to be drawn again, empty lines too: the one remembered character makes them
    // differ and counts as longer, so their rows are blanked.
    for (SongLine& shown : Editor.ShownRows) shown = std::string_view(&NeverShown, 1);
    // A step of 0 still brings a TopLine set by the caller into range, then draws the text.
    ScrollWindow(0);
    DrawTitle();
    // Needed again after DrawTitle, which leaves the console cursor on the message row.
    ShowStatus();
}

void ShowFileMessage(int colour, std::string_view before, const String255& name, std::string_view after) {
    // The 2 is for the quotes; the name is what gives way when the row is too short, while before
    // and after are written whole.
    const int room = MessageRowColumns - static_cast<int>(before.size() + after.size()) - 2;
    ClearMessageRow();
    Say(colour, before);
    WriteText("\"");
    WriteText(NameThatFits(UpperText(name), room));
    WriteText("\"");
    WriteText(after);
}

// Takes the title's row and returns the console cursor to where it was, so that editing goes on at
// the same cell.
void ShowSongFull() {
    const int column = CursorColumn();
    const int row = CursorRow();
    ClearMessageRow();
    Say(Colour::LightRed, "Song is full: 750 lines, no line can be added.");
    MoveCursor(column, row);
}
