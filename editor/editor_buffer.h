// The editor state: the song in a fixed buffer of 750 lines, the cursor, the window onto it and the
// typing mode, with the small line operations every command is built from. Nothing here draws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "song_format/song_format.h"
#include "text/short_string.h"

constexpr int16_t MaxSongLines = EditableSongLines;
constexpr int16_t TextWindowRows = 20;
constexpr int16_t TextWindowColumns = 40;
constexpr int MaxLineLength = 80;

using SongLine = ShortString<MaxLineLength>;

// What the song file on disk held when it was last loaded or saved, so that a save can tell
// whether that version would be lost.
struct DiskVersion {
    bool Known = false;       // a file of that name was read or written
    bool Cut = false;         // the load dropped lines or line ends: the buffer is not the whole file
    bool TooManyLines = false;
    bool LongLines = false;
    bool StoppedAtCtrlZ = false;  // text after a Ctrl-Z was not read
    bool ReadToTheEnd = false;    // the reading stopped at the end of the data, not once the cut was known
    int64_t Size = -1;            // of the file, as the host keeps it
    int64_t ModifiedNanos = 0;
    uint64_t Digest = 0;          // of every line read
};

struct EditorState {
    SongLine SongLines[MaxSongLines];  // line n is SongLines[n - 1]
    String255 CarryText;
    int16_t LineCount = 0;
    int16_t TopLine = 1;
    int16_t CurrentLine = 1;
    int16_t CurrentColumn = 1;
    int16_t WindowRows = TextWindowRows;
    int16_t ScrollStep = TextWindowRows;
    SongLine ShownRows[TextWindowRows];
    bool InsertMode = true;
    bool EditPlayAborted = false;
    String255 SongFileName;
    // Edited since the song was loaded or last saved under SongFileName, and not yet left.
    bool UnsavedChanges = false;
    String255 LoadedName;  // the file that OnDisk describes
    String255 Unreadable;  // why the loaded name, which exists, could not be read; empty when it was
    DiskVersion OnDisk;
    // The copy that a failed save of this editing session made of the text, which each later failed
    // save writes over: its host path, and its name as the messages show it. Empty: none yet.
    std::string FailedSaveCopyPath;
    std::string FailedSaveCopyName;
};

extern EditorState Editor;

// Line n (1 to 750); an empty line for any other number.
SongLine& LineAt(int16_t number);
SongLine& CurrentText();

int16_t LineLength();
uint8_t CharAtCursor();
uint8_t LastCharOfLine();
bool IsSeparatorAtCursor();
bool AtWordStop();
void TrimLineEnd();
void AppendBlank();
// Lines CurrentLine to 749 move down and CurrentLine becomes text. Refused, changing nothing, while
// line 750 holds text (it would be lost) or when CurrentLine is past 750.
bool InsertLineAt(std::string_view text);
// Whether a line can be inserted as line number.
bool CanInsertLineAt(int16_t number);
void DeleteLineAt();
void RecountLines();
void ClearSongLines();
