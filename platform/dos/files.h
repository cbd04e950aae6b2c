// DOS text files. Lines are written with CR LF and read up to CR LF, LF or CR; a Ctrl-Z ends the
// data. Only opens report errors, through FileIOResult, as DOS programs expect. A long read or copy
// lets the machine take its input as it goes, as the keyboard's interrupt would, so that the host
// acts on a signal at once.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/short_string.h"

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
    // A create found that a new file would lose what the old one is (other names, its owner,
    // group or attributes, a directory that takes no new file): it must be rewritten in place.
    bool InPlaceNeeded = false;
    std::string BackupPath;     // writing in place: the synced copy of the old content
    bool Restored = false;      // a write in place failed and the old content was put back
    bool Synced = false;        // writing in place: all of it reached the disk (even if the close failed)
};

// The size and modification time of a file as the host keeps them.
struct HostStamp {
    int64_t Size = -1;  // -1: unknown
    int64_t ModifiedNanos = 0;
    bool operator==(const HostStamp&) const = default;
};

void ResetFiles();  // machine start

// 0 when the last open succeeded, else the DosError: FileNotFound, PathNotFound, TooManyOpenFiles,
// AccessDenied.
uint8_t FileIOResult();

void FileOpenRead(TextFile& file, std::string_view name);
// The same by a host path, past the drives and DOS names: for tools that run beside the emulated PC.
void FileOpenHostRead(TextFile& file, const std::string& hostPath);
// Text held in memory, read as a file (an imported tune played as a song).
void FileOpenHostText(TextFile& file, std::string_view text);
// Creates or replaces the file. The new contents go to a temporary file beside it, which replaces
// the old file only when FileClose succeeds, so a failed write never destroys what was there.
// The new file gets the old one's owner, group, mode, extended attributes and ACL. When it cannot
// (or the old file has other names, or its directory takes no new file), nothing is opened,
// FileIOResult is AccessDenied and InPlaceNeeded is set: FileRewrite then writes the old file in
// place.
void FileCreate(TextFile& file, std::string_view name);
// After a create that set InPlaceNeeded and a backup of the old content at backupHostPath, synced:
// the old file itself is written. A close that fails puts the backup's content back (Restored).
void FileRewrite(TextFile& file, const std::string& backupHostPath);
// The same for a name that must stay free: one that exists, now or by the time FileClose puts the
// file in its place, is never replaced, and HostError is then EEXIST. A copy of the file named
// model, when it exists, gets its mode (never wider), its group and its ACL.
void FileCreateNew(TextFile& file, std::string_view name, std::string_view model = {});
// The same by a host path, for copies kept outside the drives.
void FileCreateNewHost(TextFile& file, const std::string& hostPath, std::string_view model = {});
// The host file that a create of name would write; empty when its directory cannot be found.
std::string FileHostPath(std::string_view name);
// Removes what killed writes of name left beside it: its own temporaries that no writer holds.
void FileRemoveStaleTemporaries(std::string_view name);
String255 FileReadLine(TextFile& file);
void FileWriteLine(TextFile& file, std::string_view text);
bool FileAtEnd(TextFile& file);
// Reading at the end of the data: true when a Ctrl-Z ended it with more bytes after the mark.
bool FileStoppedAtCtrlZ(TextFile& file);
// Reading: the stamp of the open file.
HostStamp FileHostStamp(const TextFile& file);
// True when everything written reached the disk and the file took its place; reading: always true.
bool FileClose(TextFile& file);

// Copies source byte for byte to a new file named copy, with source's mode (never wider), group and
// ACL; a name that exists already is never replaced, and the copy has its name only once complete. True
// when the whole copy reached the disk (hostPath: where); otherwise no copy is left and hostError
// holds the errno of the failure (EEXIST when copy exists).
bool FileCopyNew(std::string_view source, std::string_view copy, int& hostError, std::string& hostPath);
// The same to a host path outside the drives.
bool FileCopyNewHost(std::string_view source, const std::string& hostCopy, int& hostError);

template <std::size_t N>
void FileWriteLine(TextFile& file, const ShortString<N>& text) {
    FileWriteLine(file, text.View());
}
