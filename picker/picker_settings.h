// What a caller sets before PickFile: the picker's settings record, its start-up values and the
// preset for song files, and the result codes.
#pragma once

#include <cstdint>

// 28 one-byte fields; booleans are 0 or 1. Fields a caller does not set keep their last values.
struct PickerSettingsRecord {
    uint8_t WindowLeft;       // 1 to 80 (pulled left to fit); 0 or above 80 centres the window
    uint8_t WindowTop;        // used when 1 to ScreenRows - 2, else row 5
    uint8_t ListRows;         // used when 1 to 23, else 8
    uint8_t AttributeMask;    // DOS attributes to list, masked with 37h; 10h lists subdirectories
    uint8_t FrameStyle;       // 0 to 4; 5 to 9 the same with a shadow; others frame with the character
    uint8_t FrameColor;
    uint8_t FrameBackground;  // also of the dialogs and the help box
    uint8_t KeyColor;         // key names and dialog titles
    uint8_t ListBackground;
    uint8_t FileColor;        // file entries and the list's messages
    uint8_t DirectoryColor;
    uint8_t BarColor;
    uint8_t BarBackground;
    uint8_t AllowEscape;      // Esc and the right button cancel
    uint8_t StartDetailed;    // start in the one-column detail view
    uint8_t Columns;          // of the name view, 1 to 5
    uint8_t ShowHeader;
    uint8_t RestoreOnExit;
    uint8_t AllowHelp;
    uint8_t AllowViewToggle;
    uint8_t AllowTall;
    uint8_t TallBottom;
    uint8_t AllowSorting;
    uint8_t InitialSortKey;   // 1 DOS, 2 NAME, 3 EXT, 4 SIZE, 5 TIME
    uint8_t InitialOrder;     // 1 ascending; anything else descending
    uint8_t AllowDirectoryChange;
    uint8_t ReturnDirectories;
    uint8_t AllowTyping;      // a printable key opens the file-name dialog
};
static_assert(sizeof(PickerSettingsRecord) == 28);

extern PickerSettingsRecord PickerSettings;

// The start-up values; the colours differ on a monochrome screen.
constexpr PickerSettingsRecord StartUpPickerSettings = {
    0, 0, 0, 0x31, 1, 7, 1, 14, 0, 15, 14, 0, 3, 1, 1, 5, 1, 1, 1, 1, 1, 25, 1, 2, 1, 1, 0, 1};
constexpr PickerSettingsRecord MonochromeStartUpPickerSettings = {
    0, 0, 0, 0x31, 1, 15, 0, 15, 0, 15, 7, 0, 7, 1, 1, 5, 1, 1, 1, 1, 1, 25, 1, 2, 1, 1, 0, 1};

// Song files: five columns of names sorted by name on rows 5 to 24, without header, directories,
// typing, sorting or view changes. TallBottom, InitialSortKey and InitialOrder are not part of it.
constexpr PickerSettingsRecord SongPickerPreset = {
    2, 5, 18, 0x20, 1, 9, 1, 14, 1, 15, 11, 11, 3, 1, 0, 5, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};

// Stores SongPickerPreset into PickerSettings, keeping the three fields it leaves alone.
void UseSongPickerPreset();

constexpr int16_t PickChosen = 0;
constexpr int16_t PickCancelled = 1;
constexpr int16_t PickNoMemory = 2;
constexpr int16_t PickNoName = 3;
constexpr int16_t PickNoDirectory = 99;
