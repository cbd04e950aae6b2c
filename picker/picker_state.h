// The record of one run of PickFile, shared by the picker's modules, and the memory flag that
// outlives it.
#pragma once

#include <cstdint>

#include "toolkit/screen_state.h"
#include "text/short_string.h"

using PickerPath = ShortString<80>;

struct FileEntry;

struct PickerStateRecord {
    bool Forward = true;     // positions count from Head; false: from Tail
    uint8_t SortKey = 0;
    CursorState SavedCursor;
    uint8_t* SavedScreen = nullptr;  // ScreenRows x 80 cells, on the heap
    FileEntry* Head = nullptr;
    FileEntry* Tail = nullptr;
    uint16_t EntryCount = 0;
    uint16_t DirectoryCount = 0;
    int32_t TotalBytes = 0;
    PickerPath ChosenName;
    PickerPath Spec, Directory, Pattern, StartDirectory;
    bool Detailed = false;
    bool Tall = false;
    int16_t First = 1, Last = 0, Current = 1;
    uint8_t ColumnCount = 1, NormalBottom = 0, VisibleRows = 0, Bottom = 0, ListTop = 0, Top = 0,
            Right = 0, Left = 0;
    int16_t Result = 0;
    bool Leave = false;      // the command loop is to end
};

extern PickerStateRecord Picker;

// Set when a reading ran short of memory; cleared only when the picker is entered.
extern bool OutOfMemory;
