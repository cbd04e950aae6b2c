// What a caller sets before PickFile: the picker's settings record, its start-up values and the
// preset for song files, and the result codes.
#pragma once

#include <cstdint>

#include "picker/entry_sort.h"
#include "platform/dos/directories.h"
#include "platform/hardware/console.h"

// 28 one-byte fields; booleans are 0 or 1. Fields a caller does not set keep their last values.
struct PickerSettingsRecord {
    uint8_t WindowLeft;     // 1 to 80 (pulled left to fit); 0 or above 80 centres the window
    uint8_t WindowTop;      // used when 1 to ScreenRows - 2, else row 5
    uint8_t ListRows;       // used when 1 to 23, else 8
    uint8_t AttributeMask;  // DOS attributes to list, masked with 37h; 10h lists subdirectories
    uint8_t FrameStyle;     // 0 to 4; 5 to 9 the same with a shadow; others frame with the character
    uint8_t FrameColor;
    uint8_t FrameBackground;  // also of the dialogs and the help box
    uint8_t KeyColor;         // key names and dialog titles
    uint8_t ListBackground;
    uint8_t FileColor;  // file entries and the list's messages
    uint8_t DirectoryColor;
    uint8_t BarColor;
    uint8_t BarBackground;
    uint8_t AllowEscape;    // Esc and the right button cancel
    uint8_t StartDetailed;  // start in the one-column detail view
    uint8_t Columns;        // of the name view, 1 to 5
    uint8_t ShowHeader;
    uint8_t RestoreOnExit;
    uint8_t AllowHelp;
    uint8_t AllowViewToggle;
    uint8_t AllowTall;
    uint8_t TallBottom;
    uint8_t AllowSorting;
    uint8_t InitialSortKey;  // 1 DOS, 2 NAME, 3 EXT, 4 SIZE, 5 TIME
    uint8_t InitialOrder;    // 1 ascending; anything else descending
    uint8_t AllowDirectoryChange;
    uint8_t ReturnDirectories;
    uint8_t AllowTyping;  // a printable key opens the file-name dialog
};
static_assert(sizeof(PickerSettingsRecord) == 28);

extern PickerSettingsRecord PickerSettings;

// The start-up values; the colours differ on a monochrome screen.
constexpr PickerSettingsRecord StartUpPickerSettings = {
    .WindowLeft = 0,
    .WindowTop = 0,
    .ListRows = 0,
    .AttributeMask = ArchiveAttribute | DirectoryAttribute | ReadOnlyAttribute,
    .FrameStyle = 1,
    .FrameColor = Colour::LightGrey,
    .FrameBackground = Colour::Blue,
    .KeyColor = Colour::Yellow,
    .ListBackground = Colour::Black,
    .FileColor = Colour::White,
    .DirectoryColor = Colour::Yellow,
    .BarColor = Colour::Black,
    .BarBackground = Colour::Cyan,
    .AllowEscape = true,
    .StartDetailed = true,
    .Columns = 5,
    .ShowHeader = true,
    .RestoreOnExit = true,
    .AllowHelp = true,
    .AllowViewToggle = true,
    .AllowTall = true,
    .TallBottom = 25,
    .AllowSorting = true,
    .InitialSortKey = SortKeys::Name,
    .InitialOrder = 1,  // ascending
    .AllowDirectoryChange = true,
    .ReturnDirectories = false,
    .AllowTyping = true,
};
constexpr PickerSettingsRecord MonochromeStartUpPickerSettings = [] {
    PickerSettingsRecord settings = StartUpPickerSettings;
    settings.FrameColor = Colour::White;
    settings.FrameBackground = Colour::Black;
    settings.KeyColor = Colour::White;
    settings.DirectoryColor = Colour::LightGrey;
    settings.BarBackground = Colour::LightGrey;
    return settings;
}();

// Song files: five columns of names sorted by name on rows 5 to 24, without header, directories,
// typing, sorting or view changes. TallBottom, InitialSortKey and InitialOrder are not part of it.
constexpr PickerSettingsRecord SongPickerPreset = {
    .WindowLeft = 2,
    .WindowTop = 5,
    .ListRows = 18,
    .AttributeMask = ArchiveAttribute,
    .FrameStyle = 1,
    .FrameColor = Colour::LightBlue,
    .FrameBackground = Colour::Blue,
    .KeyColor = Colour::Yellow,
    .ListBackground = Colour::Blue,
    .FileColor = Colour::White,
    .DirectoryColor = Colour::LightCyan,
    .BarColor = Colour::LightCyan,
    .BarBackground = Colour::Cyan,
    .AllowEscape = true,
    .StartDetailed = false,
    .Columns = 5,
    .ShowHeader = false,
    .RestoreOnExit = true,
    .AllowHelp = true,
    .AllowViewToggle = false,
    .AllowTall = false,
    .TallBottom = 0,
    .AllowSorting = false,
    .InitialSortKey = 0,
    .InitialOrder = 0,
    .AllowDirectoryChange = false,
    .ReturnDirectories = true,
    .AllowTyping = false,
};

// Stores SongPickerPreset into PickerSettings, keeping the three fields it leaves alone.
void UseSongPickerPreset();

constexpr int16_t PickChosen = 0;
constexpr int16_t PickCancelled = 1;
constexpr int16_t PickNoMemory = 2;
constexpr int16_t PickNoName = 3;
constexpr int16_t PickNoDirectory = 99;
