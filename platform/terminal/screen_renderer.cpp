#include "platform/terminal/screen_renderer.h"

#include "text/cp437_glyphs.h"

namespace {

// Any-motion tracking, and SGR reports for positions beyond column 223; plain button reports for
// terminals that know only those.
constexpr const char* MouseOn = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
constexpr const char* MouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1000l";

// DECSCUSR styles; the PC's cursor blinks.
constexpr int BlinkingBlock = 1, BlinkingUnderline = 3, DefaultStyle = 0;

// The PC numbers red 4 and blue 1, ANSI the other way round.
int AnsiColour(int pcColour) { return ((pcColour & 1) << 2) | (pcColour & 2) | ((pcColour & 4) >> 2); }

// The PC's text-mode palette as the VGA sets it: brown, not dark yellow, for colour 6.
constexpr uint32_t VgaRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

std::string RgbParameters(int pcColour) {
    const uint32_t rgb = VgaRgb[pcColour];
    return "2;" + std::to_string(rgb >> 16) + ";" + std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF);
}

bool ColourRendition(const ScreenView& screen, const TerminalProfile& profile) {
    return profile.Colours >= 8 && !screen.Monochrome;
}

// On the monochrome adapter foreground and background both 0 (or both 8, 80h, 88h) is invisible.
bool Invisible(uint8_t attribute, bool colour) { return !colour && (attribute & 0x77) == 0; }

bool Blank(uint8_t character) { return character == ' ' || character == 0x00 || character == 0xFF; }

// In colour a blank shows only its background, whatever its foreground and blink: a screen cleared
// in another colour need not be sent again.
bool LookAlike(uint8_t character, uint8_t attribute, uint8_t otherCharacter, int otherAttribute, bool colour) {
    if (character == otherCharacter && attribute == otherAttribute) return true;
    return colour && otherAttribute >= 0 && Blank(character) && Blank(otherCharacter) &&
           (attribute & 0x70) == (otherAttribute & 0x70);
}

std::string Rendition(uint8_t attribute, bool colour, const TerminalProfile& profile) {
    std::string sgr = "\x1b[0";
    const int foreground = attribute & 0x0F;
    const bool bright = (foreground & 8) != 0;
    const bool blink = (attribute & 0x80) != 0;
    if (colour && profile.VgaPalette) {
        sgr += ";38;" + RgbParameters(foreground) + ";48;" + RgbParameters((attribute >> 4) & 7);
    } else if (colour) {
        if (bright && profile.Colours >= 16) {
            sgr += ";9" + std::to_string(AnsiColour(foreground & 7));
        } else {
            if (bright) sgr += ";1";
            sgr += ";3" + std::to_string(AnsiColour(foreground & 7));
        }
        sgr += ";4" + std::to_string(AnsiColour((attribute >> 4) & 7));
    } else {
        // The monochrome adapter: 70h is reverse, foreground 1 underlined, bit 3 bright.
        if (bright && profile.Bold) sgr += ";1";
        if ((attribute & 0x77) == 0x70) {
            if (profile.Reverse) sgr += ";7";
        } else if ((attribute & 0x07) == 1 && profile.Underline) {
            sgr += ";4";
        }
    }
    if (blink && profile.Blink) sgr += ";5";
    sgr += 'm';
    return sgr;
}

CursorLook LookOf(const ScreenView& screen) {
    if ((screen.CursorStart & 0x20) != 0) return CursorLook::Hidden;
    if (screen.CursorRow < 1 || screen.CursorRow > screen.Rows || screen.CursorColumn < 1 ||
        screen.CursorColumn > screen.Columns) {
        return CursorLook::Hidden;
    }
    // Insert mode's cursor is tall (4..7, 0..7, 8..13), the normal one two lines (6..7, 12..13).
    const bool tall = screen.CursorStart > screen.CursorEnd || screen.CursorEnd - screen.CursorStart >= 2;
    return tall ? CursorLook::Insert : CursorLook::Normal;
}

std::string LookSequence(CursorLook look, const TerminalProfile& profile) {
    switch (look) {
    case CursorLook::Hidden: return profile.HideCursor;
    case CursorLook::Normal: return profile.ShowCursor + CursorStyleSequence(profile, BlinkingUnderline);
    case CursorLook::Insert:
        if (profile.CursorStyles) return profile.ShowCursor + CursorStyleSequence(profile, BlinkingBlock);
        return profile.VeryVisibleCursor.empty() ? profile.ShowCursor : profile.VeryVisibleCursor;
    case CursorLook::Unknown: break;
    }
    return {};
}

void StartAfresh(TerminalPicture& picture, const TerminalProfile& profile, std::string& out) {
    out += profile.ResetAttributes;
    out += profile.Clear;
    picture.Attribute = -1;
    picture.Row = -1;
    picture.Column = -1;
}

}  // namespace

void RenderScreen(TerminalPicture& picture, const ScreenView& screen, const TerminalProfile& profile,
                  std::string& out) {
    const bool colour = ColourRendition(screen, profile);
    const std::size_t cellBytes = static_cast<std::size_t>(screen.Rows) * static_cast<std::size_t>(screen.Columns) * 2;
    const bool everything = !picture.Known || picture.NoticeShown || picture.Cells.size() != cellBytes;
    if (everything) {
        StartAfresh(picture, profile, out);
        picture.Cells.assign(screen.Cells, screen.Cells + cellBytes);
        picture.Known = true;
        picture.NoticeShown = false;
    }
    for (int row = 0; row < screen.Rows; ++row) {
        for (int column = 0; column < screen.Columns; ++column) {
            const std::size_t at = (static_cast<std::size_t>(row) * static_cast<std::size_t>(screen.Columns) +
                                    static_cast<std::size_t>(column)) * 2;
            const uint8_t character = screen.Cells[at];
            const uint8_t attribute = screen.Cells[at + 1];
            if (!everything && LookAlike(character, attribute, picture.Cells[at], picture.Cells[at + 1], colour)) {
                continue;
            }
            if (picture.Row != row || picture.Column != column) {
                out += CursorTo(profile, row, column);
                picture.Row = row;
                picture.Column = column;
            }
            const bool renditionFits = picture.Attribute == attribute ||
                                       (Blank(character) && LookAlike(character, attribute, character, picture.Attribute, colour));
            if (!renditionFits) {
                out += Rendition(attribute, colour, profile);
                picture.Attribute = attribute;
            }
            picture.Cells[at] = character;
            picture.Cells[at + 1] = static_cast<uint8_t>(picture.Attribute);
            AppendUtf8(out, Invisible(attribute, colour) ? U' ' : GlyphOfCp437(character));
            // At the last column terminals differ in where the cursor stays.
            if (++picture.Column >= screen.Columns) picture.Row = picture.Column = -1;
        }
    }
    const CursorLook look = LookOf(screen);
    // Even a hidden cursor is put in its place: whatever follows the program appears there.
    if (screen.CursorRow >= 1 && screen.CursorRow <= screen.Rows && screen.CursorColumn >= 1 &&
        screen.CursorColumn <= screen.Columns) {
        const int row = screen.CursorRow - 1;
        const int column = screen.CursorColumn - 1;
        if (picture.Row != row || picture.Column != column) {
            out += CursorTo(profile, row, column);
            picture.Row = row;
            picture.Column = column;
        }
    }
    if (look != picture.Look) {
        out += LookSequence(look, profile);
        picture.Look = look;
    }
}

void RenderSizeNotice(TerminalPicture& picture, int columns, int rows, const TerminalProfile& profile,
                      std::string& out) {
    StartAfresh(picture, profile, out);
    // Keys would act on a screen nobody sees: the host drops them while this shows.
    const std::string lines[] = {
        "Please make the terminal at least 80x25; it is " + std::to_string(columns) + "x" + std::to_string(rows) + ".",
        "Until then keys and the mouse are ignored."};
    for (std::string line : lines) {
        if (columns > 0 && line.size() > static_cast<std::size_t>(columns)) line.resize(static_cast<std::size_t>(columns));
        out += line;
        // What comes after the program (the shell's prompt) starts on a line of its own.
        out += "\r\n";
    }
    out += profile.HideCursor;
    picture.Look = CursorLook::Hidden;
    picture.NoticeShown = true;
}

std::string TerminalSetup(const TerminalProfile& profile) {
    std::string setup = profile.KeypadOn;
    if (profile.Mouse) setup += MouseOn;
    return setup;
}

std::string TerminalReset(const TerminalProfile& profile) {
    std::string reset;
    if (profile.Mouse) reset += MouseOff;
    reset += profile.KeypadOff;
    reset += profile.ResetAttributes;
    reset += CursorStyleSequence(profile, DefaultStyle);
    reset += profile.ShowCursor;
    return reset;
}
