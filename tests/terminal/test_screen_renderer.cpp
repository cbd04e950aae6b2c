// The renderer's output, read back through libvterm as a terminal would show it.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include <vterm.h>

#include "text/cp437_glyphs.h"
#include "platform/terminal/screen_renderer.h"
#include "platform/terminal/terminal_profile.h"

namespace {

// Draws PC text screens through RenderScreen, feeds the bytes to an in-memory libvterm terminal
// and checks the cells, colours, cursor and modes that come of them. A test fills a Screen, Render
// turns it into bytes against a TerminalPicture, and Terminal::Feed plays them. The picture
// carries what was sent before from one render to the next: reusing it yields only the changes, a
// new one the full screen. Output that a test drops therefore leaves the picture ahead of the
// terminal. Positions count from 1 in Screen and in Terminal's cell readers, but from 0 in what
// Cursor() returns.
constexpr int Rows = 25, Columns = 80;

// The PC's colour numbers as ANSI numbers them.
constexpr std::array<int, 8> AnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

// EXPECT rather than ASSERT, since ASSERT can only be used in a function returning void. After a
// failed load the caller still gets a profile and goes on, so the later failures of that test
// follow from this first one.
TerminalProfile ProfileOf(const char* term) {
    TerminalProfile profile;
    std::string problem;
    EXPECT_TRUE(LoadTerminalProfile(term, -1, profile, problem)) << problem;
    return profile;
}

// Each cell is two bytes, character then attribute, row after row: 4000 bytes in all. View points
// into this object's own Cells, so a copied Screen would go on viewing the first one's buffer, and
// resizing the vector would leave the pointer dangling. The tests pass it by reference.
struct Screen {
    std::vector<uint8_t> Cells = std::vector<uint8_t>(Rows * Columns * 2);
    ScreenView View;

    // Starts as spaces in attribute 7, light grey on black, so a test only has to put the cells it
    // is about.
    Screen() {
        for (std::size_t i = 0; i < Cells.size(); i += 2) {
            Cells[i] = ' ';
            Cells[i + 1] = 7;
        }
        View.Cells = Cells.data();
    }
    void Put(int column, int row, uint8_t character, uint8_t attribute) {
        // Column 40, row 13 gives ((12 * 80) + 39) * 2 = 1998. Both count from 1 and must lie
        // within the 80 by 25 cells, for nothing here checks them.
        const std::size_t at = static_cast<std::size_t>(((row - 1) * Columns + column - 1) * 2);
        Cells[at] = character;
        Cells[at + 1] = attribute;
    }
    // One byte goes into one cell, so the text is taken as code page bytes, not as UTF-8. Text
    // running past column 80 goes on in the next row.
    void Write(int column, int row, const std::string& text, uint8_t attribute) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            Put(column + static_cast<int>(i), row, static_cast<uint8_t>(text[i]), attribute);
        }
    }
};

// A terminal that shows what it is sent.
class Terminal {
public:
    explicit Terminal(int rows = Rows, int columns = Columns) : Vt(vterm_new(rows, columns)) {
        // The renderer's glyphs beyond ASCII arrive as UTF-8, so this must be on before the first
        // bytes are fed.
        vterm_set_utf8(Vt, 1);
        State = vterm_obtain_state(Vt);
        // Keeps bold from raising the colour number by 8. Otherwise a bold colour 3 would read
        // back as 11, and the colour test could not tell the two ways of brightening apart.
        vterm_state_set_bold_highbright(State, 0);
        TheScreen = vterm_obtain_screen(Vt);
        // libvterm takes plain function pointers, so the lambda captures nothing and finds its
        // object through the user pointer. The nonzero return says that the property was handled.
        Callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
            auto* self = static_cast<Terminal*>(user);
            if (prop == VTERM_PROP_CURSORVISIBLE) self->CursorVisible = value->boolean != 0;
            if (prop == VTERM_PROP_CURSORSHAPE) self->CursorShape = value->number;
            if (prop == VTERM_PROP_MOUSE) self->MouseMode = value->number;
            if (prop == VTERM_PROP_ALTSCREEN) self->AlternateScreen = value->boolean != 0;
            return 1;
        };
        // Registered before the reset below, so that the cursor properties which the reset reports
        // already reach the fields. libvterm keeps both the address of Callbacks and this.
        vterm_screen_set_callbacks(TheScreen, &Callbacks, this);
        // Without an alternate buffer libvterm turns down the switch to it, and AlternateScreen
        // would stay false whatever was sent.
        vterm_screen_enable_altscreen(TheScreen, 1);
        vterm_screen_reset(TheScreen, 1);
    }
    ~Terminal() { vterm_free(Vt); }
    // A copy would free the same VTerm twice, and the callbacks would still report to the first
    // object.
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void Feed(const std::string& bytes) { vterm_input_write(Vt, bytes.data(), bytes.size()); }
    void Resize(int rows, int columns) { vterm_set_size(Vt, rows, columns); }

    VTermScreenCell Cell(int column, int row) const {
        VTermScreenCell cell{};
        // The arguments name the column first, VTermPos the row first, and libvterm counts from 0.
        vterm_screen_get_cell(TheScreen, VTermPos{row - 1, column - 1}, &cell);
        return cell;
    }
    // A cell that was erased or never written gives 0, while a space that was sent gives U' '.
    // Several checks rely on the difference.
    char32_t Glyph(int column, int row) const { return Cell(column, row).chars[0]; }
    std::string Text(int row, int from, int length) const {
        std::string text;
        for (int column = from; column < from + length; ++column) {
            const char32_t glyph = Glyph(column, row);
            // Unwritten cells become spaces here, so Text cannot tell an erased cell from a blank
            // one; Glyph can.
            AppendUtf8(text, glyph == 0 ? U' ' : glyph);
        }
        return text;
    }
    VTermPos Cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(State, &pos);
        return pos;
    }

    bool CursorVisible = true;
    int CursorShape = 0;
    int MouseMode = 0;
    bool AlternateScreen = false;

private:
    VTerm* Vt;
    VTermState* State = nullptr;
    VTermScreen* TheScreen = nullptr;
    VTermScreenCallbacks Callbacks{};
};

// Gives -1 for the default colour and for an RGB one, so any other result means that a palette
// colour was really set. The index is read only after the type is checked, because the colour is a
// union.
int Foreground(const VTermScreenCell& cell) {
    return VTERM_COLOR_IS_INDEXED(&cell.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? cell.fg.indexed.idx : -1;
}
int Background(const VTermScreenCell& cell) {
    return VTERM_COLOR_IS_INDEXED(&cell.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? cell.bg.indexed.idx : -1;
}

// Changes the picture as well as returning the bytes, even when the caller throws them away.
std::string Render(TerminalPicture& picture, const Screen& screen, const TerminalProfile& profile) {
    std::string out;
    RenderScreen(picture, screen.View, profile, out);
    return out;
}

const char* const SupportedTerminals[] = {"xterm-256color", "tmux-256color", "screen", "linux"};

TEST(ScreenRenderer, EveryCodeShowsItsGlyphOnEveryTerminal) {
    Screen screen;
    // Lays the codes out 64 to a row, clear of the right edge: code 200 goes to column 1 + 8 = 9,
    // row 1 + 3 = 4. The attribute tests below use the same layout.
    for (int code = 0; code < 256; ++code) screen.Put(1 + code % 64, 1 + code / 64, static_cast<uint8_t>(code), 7);
    for (const char* term : SupportedTerminals) {
        const TerminalProfile profile = ProfileOf(term);
        TerminalPicture picture;
        Terminal terminal;
        terminal.Feed(Render(picture, screen, profile));
        for (int code = 0; code < 256; ++code) {
            const char32_t shown = terminal.Glyph(1 + code % 64, 1 + code / 64);
            // Codes 0x00 and 0x20 both expect a space, which an erased cell would not give, so the
            // blanks of a first picture have to be written out.
            EXPECT_EQ(shown, GlyphOfCp437(static_cast<uint8_t>(code))) << term << " code " << code;
        }
    }
}

TEST(ScreenRenderer, TerminalsWithPaddingGetNoPaddingMarks) {
    // vt100's capabilities ask for delays ("$<5>" after the cursor move); none may show as text.
    Screen screen;
    // In monochrome the two words below must come out by attributes alone: 0x0F as bold and 0x70
    // as reverse.
    screen.View.Monochrome = true;
    for (int code = 0; code < 256; ++code) screen.Put(1 + code % 64, 1 + code / 64, static_cast<uint8_t>(code), 7);
    screen.Write(1, 10, "bright", 0x0F);
    screen.Write(10, 10, "reverse", 0x70);
    screen.View.CursorRow = 12;
    screen.View.CursorColumn = 5;
    for (const char* term : {"vt100", "vt102", "xterm-256color", "linux"}) {
        const TerminalProfile profile = ProfileOf(term);
        TerminalPicture picture;
        // Collects the output of setup, full picture, update, size notice and reset, so that one
        // search covers them all. These bytes are only searched, not fed to the terminal.
        std::string out = TerminalSetup(profile) + Render(picture, screen, profile);
        screen.Put(40, 20, 'Z', 7);
        out += Render(picture, screen, profile);
        RenderSizeNotice(picture, 70, 20, profile, out);
        out += TerminalReset(profile);
        EXPECT_EQ(out.find("$<"), std::string::npos) << term;
        Terminal terminal;
        terminal.Feed(TerminalSetup(profile));
        // The other picture has already been through a full render and the size notice. A new one
        // makes Render send the whole screen to this new terminal.
        TerminalPicture fresh;
        terminal.Feed(Render(fresh, screen, profile));
        for (int code = 0; code < 256; ++code) {
            EXPECT_EQ(terminal.Glyph(1 + code % 64, 1 + code / 64), GlyphOfCp437(static_cast<uint8_t>(code)))
                << term << " code " << code;
        }
        // Six letters, three blanks in columns 7 to 9, seven letters from column 10 and one blank
        // after them make the 17 cells.
        EXPECT_EQ(terminal.Text(10, 1, 17), "bright   reverse ") << term;
        EXPECT_TRUE(terminal.Cell(1, 10).attrs.bold) << term;
        EXPECT_TRUE(terminal.Cell(10, 10).attrs.reverse) << term;
        EXPECT_EQ(terminal.Glyph(40, 20), U'Z') << term;
        // Row 12 and column 5 of the view are 11 and 4 counted from 0.
        EXPECT_EQ(terminal.Cursor().row, 11) << term;
        EXPECT_EQ(terminal.Cursor().col, 4) << term;
    }
}

TEST(ScreenRenderer, GlyphTableHasThePicturesAndNoControlCodes) {
    const std::pair<uint8_t, char32_t> known[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x0D, U'\u266A'}, {0x11, U'\u25C4'}, {0x1B, U'\u2190'},
        {0x1F, U'\u25BC'}, {0x41, U'A'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'},
        {0xB0, U'\u2591'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'},
        {0xFF, U'\u00A0'},
    };
    for (const auto& [code, glyph] : known) EXPECT_EQ(GlyphOfCp437(code), glyph) << int(code);
    std::set<char32_t> distinct;
    // Starts at 1 because code 0 shows the same space as 0x20. The other 255 must all differ, or
    // reading the table backwards would be ambiguous.
    for (int code = 1; code < 256; ++code) {
        const char32_t glyph = GlyphOfCp437(static_cast<uint8_t>(code));
        // Shuts out the control ranges below 0x20 and from 0x80 to 0x9F, and DEL between them. The
        // limit is 0xA0 itself because code 0xFF maps to the no-break space.
        EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7F && (glyph < 0x80 || glyph >= 0xA0)) << code;
        distinct.insert(glyph);
    }
    EXPECT_EQ(distinct.size(), 255u);
    // What a typed character becomes is the same table read backwards, upper half only.
    for (int code = 0x80; code < 256; ++code) EXPECT_EQ(Cp437OfTypedCharacter(GlyphOfCp437(static_cast<uint8_t>(code))), code);
    // Both glyphs are in the table, at 0x01 and 0x41, but in its lower half, so the answer is -1.
    EXPECT_EQ(Cp437OfTypedCharacter(U'\u263A'), -1);
    EXPECT_EQ(Cp437OfTypedCharacter(U'A'), -1);

    // Whatever the cells hold, the only control byte that goes out is the ESC of a sequence.
    Screen screen;
    for (int code = 0; code < 256; ++code) screen.Put(1 + code % 64, 1 + code / 64, static_cast<uint8_t>(code), 7);
    TerminalPicture picture;
    for (const char c : Render(picture, screen, ProfileOf("xterm-256color"))) {
        // Where char is signed, the bytes of a UTF-8 glyph are negative. Without the cast they
        // would fail the comparison with 0x20.
        const auto byte = static_cast<uint8_t>(c);
        EXPECT_TRUE(byte >= 0x20 || byte == 0x1B) << int(byte);
    }
}

TEST(ScreenRenderer, ColoursSwapRedAndBlueAndBrightenByTheTerminalsMeans) {
    Screen screen;
    for (int attribute = 0; attribute < 256; ++attribute) {
        screen.Put(1 + attribute % 64, 1 + attribute / 64, 'X', static_cast<uint8_t>(attribute));
    }
    for (const char* term : SupportedTerminals) {
        const TerminalProfile profile = ProfileOf(term);
        // Decides which way of brightening to expect: a colour number raised by 8, or the base
        // colour with bold.
        const bool sixteen = profile.Colours >= 16;
        TerminalPicture picture;
        Terminal terminal;
        terminal.Feed(Render(picture, screen, profile));
        for (int attribute = 0; attribute < 256; ++attribute) {
            const VTermScreenCell cell = terminal.Cell(1 + attribute % 64, 1 + attribute / 64);
            const int foreground = attribute & 15;
            // Attribute 0x1E has foreground 14: 14 & 7 = 6 becomes ANSI 3, then 11 with sixteen
            // colours, or 3 with bold otherwise.
            const int expected = AnsiOfPc[foreground & 7] + (sixteen && foreground >= 8 ? 8 : 0);
            const std::string where = std::string(term) + " attribute " + std::to_string(attribute);
            EXPECT_EQ(cell.chars[0], U'X') << where;
            EXPECT_EQ(Foreground(cell), expected) << where;
            // Only three bits belong to the background, since the top bit is blink. 0x9E has
            // background 1, which is ANSI 4, and blinks.
            EXPECT_EQ(Background(cell), AnsiOfPc[(attribute >> 4) & 7]) << where;
            EXPECT_EQ(cell.attrs.bold != 0, !sixteen && foreground >= 8) << where;
            EXPECT_EQ(cell.attrs.blink != 0, attribute >= 0x80) << where;
        }
    }
}

TEST(ScreenRenderer, TrueColourSendsThePcsOwnPalette) {
    constexpr uint32_t Vga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    // An indexed colour gives -1, which no packed RGB value equals, so a palette number sent by
    // mistake fails the comparison.
    auto rgb = [](const VTermColor& colour) {
        if (!VTERM_COLOR_IS_RGB(&colour)) return -1;
        return colour.rgb.red << 16 | colour.rgb.green << 8 | colour.rgb.blue;
    };
    Screen screen;
    for (int attribute = 0; attribute < 256; ++attribute) {
        screen.Put(1 + attribute % 64, 1 + attribute / 64, 'X', static_cast<uint8_t>(attribute));
    }
    TerminalProfile profile = ProfileOf("xterm-256color");
    // Set by hand, so this test covers only the rendering; the choice from the environment has its
    // own test below.
    profile.VgaPalette = true;
    TerminalPicture picture;
    Terminal terminal;
    terminal.Feed(Render(picture, screen, profile));
    for (int attribute = 0; attribute < 256; ++attribute) {
        const VTermScreenCell cell = terminal.Cell(1 + attribute % 64, 1 + attribute / 64);
        EXPECT_EQ(cell.chars[0], U'X') << attribute;
        EXPECT_EQ(rgb(cell.fg), static_cast<int>(Vga[attribute & 15])) << attribute;
        EXPECT_EQ(rgb(cell.bg), static_cast<int>(Vga[(attribute >> 4) & 7])) << attribute;
        // The brightness is already in the RGB value, for example 0xFFFF55 for colour 14, so bold
        // must not be added.
        EXPECT_FALSE(cell.attrs.bold) << attribute;
        EXPECT_EQ(cell.attrs.blink != 0, attribute >= 0x80) << attribute;
    }
    // A screen cleared in another foreground is still not sent again.
    for (int column = 1; column <= Columns; ++column) screen.Put(column, 10, ' ', 0x1E);
    // Only the picture matters here, so the bytes are dropped. It now holds row 10 as blanks on
    // blue; 0x1A then changes the foreground from 14 to 10 and keeps background 1, which no blank
    // can show.
    Render(picture, screen, profile);
    for (int column = 1; column <= Columns; ++column) screen.Put(column, 10, ' ', 0x1A);
    EXPECT_EQ(Render(picture, screen, profile), "");
}

TEST(ScreenRenderer, PaletteFromTheEnvironment) {
    // A null pointer stands for an unset variable. "terminal" and "vga" in the second value
    // overrule the first; an unknown word such as "other" leaves the decision to the first.
    const struct {
        const char* Colorterm;
        const char* Palette;
        bool Vga;
    } cases[] = {
        {nullptr, nullptr, false},     {"truecolor", nullptr, true},  {"24bit", nullptr, true},
        {"yes", nullptr, false},       {"truecolor", "terminal", false}, {nullptr, "vga", true},
        {"truecolor", "other", true},  {"", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WantsVgaPalette(c.Colorterm, c.Palette), c.Vga)
            << (c.Colorterm ? c.Colorterm : "unset") << " / " << (c.Palette ? c.Palette : "unset");
    }
}

TEST(ScreenRenderer, MonochromeUsesAttributesOnly) {
    Screen screen;
    screen.View.Monochrome = true;
    // Shown false expects a space in place of the M. 0x88 is such a case, yet its blank still
    // carries bold and blink.
    const struct {
        uint8_t Attribute;
        bool Bold, Underline, Reverse, Blink, Shown;
    } cases[] = {
        {0x07, false, false, false, false, true},  {0x0F, true, false, false, false, true},
        {0x01, false, true, false, false, true},   {0x09, true, true, false, false, true},
        {0x70, false, false, true, false, true},   {0x87, false, false, false, true, true},
        {0x00, false, false, false, false, false}, {0x88, true, false, false, true, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) screen.Put(1 + static_cast<int>(i), 1, 'M', cases[i].Attribute);
    TerminalPicture picture;
    Terminal terminal;
    terminal.Feed(Render(picture, screen, ProfileOf("xterm-256color")));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const VTermScreenCell cell = terminal.Cell(1 + static_cast<int>(i), 1);
        const int attribute = cases[i].Attribute;
        EXPECT_EQ(cell.chars[0], cases[i].Shown ? U'M' : U' ') << attribute;
        EXPECT_EQ(cell.attrs.bold != 0, cases[i].Bold) << attribute;
        EXPECT_EQ(cell.attrs.underline != 0, cases[i].Underline) << attribute;
        EXPECT_EQ(cell.attrs.reverse != 0, cases[i].Reverse) << attribute;
        EXPECT_EQ(cell.attrs.blink != 0, cases[i].Blink) << attribute;
        // -1 is the default colour: a monochrome screen must not set any, even on a terminal that
        // has colours.
        EXPECT_EQ(Foreground(cell), -1) << attribute;
        EXPECT_EQ(Background(cell), -1) << attribute;
    }
}

TEST(ScreenRenderer, SendsOnlyWhatChanged) {
    const TerminalProfile profile = ProfileOf("xterm-256color");
    Screen screen;
    screen.Write(1, 1, "What'll it be? ", 11);
    // The text fills columns 1 to 15, so the cursor stands right behind it.
    screen.View.CursorColumn = 16;
    TerminalPicture picture;
    Terminal terminal;
    terminal.Feed(Render(picture, screen, profile));
    EXPECT_EQ(Render(picture, screen, profile), "") << "nothing changed, nothing sent";
    // A screen cleared in another foreground looks the same: its blanks show only the background.
    for (int column = 1; column <= Columns; ++column) screen.Put(column, 5, ' ', 0x0E);
    EXPECT_EQ(Render(picture, screen, profile), "");
    // Also a blank, but 0x4E has background 4, red on the PC and ANSI 1. This change can be seen,
    // so it must be sent.
    screen.Put(3, 5, ' ', 0x4E);
    terminal.Feed(Render(picture, screen, profile));
    EXPECT_EQ(Background(terminal.Cell(3, 5)), 1) << "a new background is sent";

    // A cell the renderer believes unchanged is not sent again: mark one behind its back.
    terminal.Feed("\x1b[1;1HZ\x1b[1;16H");
    screen.Put(16, 1, 'Q', 11);
    screen.Put(40, 13, 0xDB, 0x1E);
    screen.View.CursorColumn = 1;
    screen.View.CursorRow = 2;
    const std::string update = Render(picture, screen, profile);
    terminal.Feed(update);
    // Room for two cells with their colours and the cursor moves, but far too little for the 2000
    // cells of a full screen.
    EXPECT_LT(update.size(), 60u);
    // The Z is still there, so the unchanged cell was not sent again.
    EXPECT_EQ(terminal.Glyph(1, 1), U'Z');
    EXPECT_EQ(terminal.Glyph(16, 1), U'Q');
    EXPECT_EQ(terminal.Glyph(40, 13), U'\u2588');
    EXPECT_EQ(Foreground(terminal.Cell(40, 13)), 11);  // yellow is bright brown, ANSI 3 + 8
    EXPECT_EQ(Background(terminal.Cell(40, 13)), 4);
    EXPECT_EQ(terminal.Cursor().row, 1);
    EXPECT_EQ(terminal.Cursor().col, 0);
}

TEST(ScreenRenderer, CursorPlaceAndShape) {
    struct Case {
        uint8_t Start, End;
        bool Visible;
        int Shape;
    };
    const Case cases[] = {
        {6, 7, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},  {12, 13, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
        {4, 7, true, VTERM_PROP_CURSORSHAPE_BLOCK},      {8, 13, true, VTERM_PROP_CURSORSHAPE_BLOCK},
        {0x20, 0, false, -1},                            {6, 7, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
    };
    const TerminalProfile profile = ProfileOf("xterm-256color");
    Screen screen;
    // One picture serves all the cases, so from the second on only the change of cursor is left to
    // send.
    TerminalPicture picture;
    Terminal terminal;
    int column = 1;
    for (const Case& c : cases) {
        screen.View.CursorStart = c.Start;
        screen.View.CursorEnd = c.End;
        screen.View.CursorColumn = column;
        screen.View.CursorRow = 25;
        terminal.Feed(Render(picture, screen, profile));
        EXPECT_EQ(terminal.CursorVisible, c.Visible) << int(c.Start);
        if (c.Visible) {
            EXPECT_EQ(terminal.CursorShape, c.Shape) << int(c.Start) << ".." << int(c.End);
            EXPECT_EQ(terminal.Cursor().row, 24);
            EXPECT_EQ(terminal.Cursor().col, column - 1);
        }
        // The cursor moves in every case, through columns 1, 12, 23 and so on to 56, so a place
        // left over from the case before would be noticed.
        column += 11;
    }
}

TEST(ScreenRenderer, SetupAndResetOfTheTerminal) {
    const TerminalProfile profile = ProfileOf("xterm-256color");
    Terminal terminal;
    terminal.Feed(TerminalSetup(profile));
    EXPECT_EQ(terminal.MouseMode, VTERM_PROP_MOUSE_MOVE);
    Screen screen;
    // A blinking, coloured attribute, so that anything the reset left switched on would show in
    // the x sent after it.
    screen.Write(1, 12, "the last screen", 0x9E);
    screen.View.CursorStart = 0x20;
    screen.View.CursorRow = 12;
    screen.View.CursorColumn = 16;
    TerminalPicture picture;
    const std::string frame = Render(picture, screen, profile);
    terminal.Feed(frame);
    EXPECT_FALSE(terminal.CursorVisible);
    // The x stands for whatever a shell prints next. It must land in column 16, right behind the
    // 15 letters.
    terminal.Feed(TerminalReset(profile) + "x");
    EXPECT_EQ(terminal.MouseMode, VTERM_PROP_MOUSE_NONE);
    EXPECT_TRUE(terminal.CursorVisible);
    EXPECT_EQ(terminal.CursorShape, VTERM_PROP_CURSORSHAPE_BLOCK);  // DECSCUSR 0, the default
    EXPECT_FALSE(terminal.AlternateScreen);
    // The screen stays, and what comes after it is plain.
    EXPECT_EQ(terminal.Text(12, 1, 15), "the last screen");
    const VTermScreenCell after = terminal.Cell(16, 12);
    EXPECT_EQ(after.chars[0], U'x');
    EXPECT_EQ(Foreground(after), -1);
    EXPECT_FALSE(after.attrs.blink);
    // The flag checked above tells only how things ended. A frame that switched to the alternate
    // screen, with a reset that switched back, would pass it, so the bytes are searched too.
    EXPECT_EQ(frame.find("\x1b[?1049h"), std::string::npos);
}

TEST(ScreenRenderer, SmallTerminalGetsANoticeThenTheWholeScreen) {
    const TerminalProfile profile = ProfileOf("xterm-256color");
    Screen screen;
    screen.Write(1, 1, "MELODIUM", 14);
    screen.Write(1, 25, "bottom row", 11);
    TerminalPicture picture;
    // Smaller than the 25 by 80 screen, which is rendered to it all the same before the notice
    // replaces it.
    Terminal terminal(20, 60);
    terminal.Feed(Render(picture, screen, profile));
    std::string notice;
    // The notice takes the picture as well, because it wipes what the picture describes. If the
    // picture still held the old frame, the render after the resize would find nothing changed and
    // send nothing.
    RenderSizeNotice(picture, 60, 20, profile, notice);
    terminal.Feed(notice);
    EXPECT_EQ(terminal.Text(1, 1, 30), "Please make the terminal at le");
    EXPECT_EQ(terminal.Text(2, 1, 42), "Until then keys and the mouse are ignored.");
    // 0 and not a space: the row was erased, not overwritten with blanks.
    EXPECT_EQ(terminal.Glyph(1, 3), 0u);
    EXPECT_FALSE(terminal.CursorVisible);
    // The notice ends its line: a shell prompt after the program starts on the next one.
    EXPECT_EQ(terminal.Cursor().row, 2);
    EXPECT_EQ(terminal.Cursor().col, 0);

    std::string tiny;
    // Width comes before height here, the other way round from Terminal's constructor. The
    // terminal itself stays 60 wide, so column 13 would show the next letter if the text were not
    // cut at 12.
    RenderSizeNotice(picture, 12, 3, profile, tiny);
    terminal.Feed(tiny);
    EXPECT_EQ(terminal.Text(1, 1, 13), "Please make  ") << "cut to the width";

    terminal.Resize(25, 80);
    // Neither the screen nor the picture was touched by the test, yet the whole screen has to come
    // again.
    terminal.Feed(Render(picture, screen, profile));
    EXPECT_EQ(terminal.Text(1, 1, 9), "MELODIUM ");
    EXPECT_EQ(terminal.Text(25, 1, 10), "bottom row");
    // Attribute 11 is 3 with the bright bit: ANSI 6 + 8 = 14.
    EXPECT_EQ(Foreground(terminal.Cell(1, 25)), 14);
    EXPECT_TRUE(terminal.CursorVisible);
}

}  // namespace
