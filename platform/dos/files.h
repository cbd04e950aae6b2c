// DOS text files. Lines are written with CR LF and read up to CR LF, LF or CR; a Ctrl-Z ends the
// data. Only opens report errors, through FileIOResult, as DOS programs expect.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "short_string.h"

struct TextFile {
    enum class Mode : uint8_t { Closed, Reading, Writing };
    Mode OpenMode = Mode::Closed;
    int Descriptor = -1;
    std::array<uint8_t, 4096> Buffer{};
    int BufferStart = 0;
    int BufferEnd = 0;
    bool PhysicalEnd = false;   // nothing more can be read from the descriptor
    bool WriteFailed = false;
    int HostError = 0;          // writing: errno of the first failure of the create, a write or the close
    std::string TemporaryPath;  // writing: the file being written
    std::string TargetPath;     // writing: what it replaces when closed
    bool KeepExisting = false;  // writing: the close fails rather than replace a file of that name
};

void ResetFiles();  // machine start

// 0 when the last open succeeded, else 2 file not found, 3 path not found, 4 too many open files,
// 5 access denied.
uint8_t FileIOResult();

void FileOpenRead(TextFile& file, std::string_view name);
// The same by a host path, past the drives and DOS names: for tools that run beside the emulated PC.
void FileOpenHostRead(TextFile& file, const std::string& hostPath);
// Text held in memory, read as a file (an imported tune played as a song).
void FileOpenHostText(TextFile& file, std::string_view text);
// Creates or replaces the file. The new contents go to a temporary file beside it, which replaces
// the old file only when FileClose succeeds, so a failed write never destroys what was there.
void FileCreate(TextFile& file, std::string_view name);
// The same for a name that must stay free: one that exists, now or by the time FileClose puts the
// file in its place, is never replaced, and HostError is then EEXIST.
void FileCreateNew(TextFile& file, std::string_view name);
String255 FileReadLine(TextFile& file);
void FileWriteLine(TextFile& file, std::string_view text);
bool FileAtEnd(TextFile& file);
// True when everything written reached the disk and the file took its place; reading: always true.
bool FileClose(TextFile& file);

// Copies source byte for byte to a new file named copy; a name that exists already is never
// replaced. True when the whole copy reached the disk; otherwise no copy is left and hostError holds
// the errno of the failure (EEXIST when copy exists).
bool FileCopyNew(std::string_view source, std::string_view copy, int& hostError);

template <std::size_t N>
void FileWriteLine(TextFile& file, const ShortString<N>& text) {
    FileWriteLine(file, text.View());
}
