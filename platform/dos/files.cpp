/*
 * Reads and writes text files through the buffer inside each TextFile, on top of host file
 * descriptors. An open or create by DOS name clears the TextFile, resolves the name to a host path
 * and leaves its outcome in the shared Files state. Reading goes through Peek, which calls Fill
 * when the buffer is used up; writing goes through Put, which calls Flush when it is full. Write
 * failures stay in the TextFile until FileClose reports them. FileRewrite takes its path from the
 * TargetPath that a refused create left, so it needs that same TextFile.
 */
#include "platform/dos/files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/directories.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_names.h"
#include "platform/hardware/keyboard.h"
#include "platform/hardware/machine.h"
#include "platform/hardware/video.h"
#include "platform/safe_files/copy_properties.h"
#include "platform/safe_files/file_calls.h"
#include "platform/safe_files/safe_write.h"

namespace {

constexpr uint8_t CtrlZ = 26;
// Reads of a buffer between two looks at the host's input.
constexpr int ReadsBetweenInputs = 16;

// Shared by all TextFiles: the next open or create overwrites LastResult, so it must be read
// before then. Reads, writes and closes leave it alone.
struct FilesState {
    uint8_t LastResult = 0;
    int ReadsSinceInput = 0;
};

FilesState Files;

// Input taken during a long read or copy: keys reach the buffer, and the host acts on signals.
void TakeInputMeanwhile() {
    if (HostAttached()) PumpInput();
}

// Overwrites the buffer, so it may run only when every byte in it was taken. PhysicalEnd makes the
// end final: after a read that gave nothing or failed, no other read is tried.
bool Fill(TextFile& file) {
    if (file.PhysicalEnd) return false;
    file.BufferStart = 0;
    file.BufferEnd = 0;
    // The count runs over all files together; with full buffers the input is looked at once per 16
    // * 4096 = 65,536 bytes.
    if (++Files.ReadsSinceInput >= ReadsBetweenInputs) {
        Files.ReadsSinceInput = 0;
        TakeInputMeanwhile();
    }
    for (;;) {
        const ssize_t got = FileCalls.Read(file.Descriptor, file.Buffer.data(), file.Buffer.size());
        // A signal that interrupted the read is not the end of the file, so the read is tried
        // again.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // A read error after a good open ends the data, as the end of the file would.
            file.PhysicalEnd = true;
            return false;
        }
        file.BufferEnd = static_cast<int>(got);
        return true;
    }
}

// The next byte without taking it; -1 at the end of the data.
int Peek(TextFile& file) {
    if (file.BufferStart == file.BufferEnd && !Fill(file)) return -1;
    return file.Buffer[file.BufferStart];
}

// After the first failure nothing more is written, so HostError keeps that errno, but the buffer
// is still emptied: Put counts on having room afterwards.
void Flush(TextFile& file) {
    if (!file.WriteFailed && file.BufferEnd > 0) {
        file.HostError = WriteAll(file.Descriptor, file.Buffer.data(), static_cast<std::size_t>(file.BufferEnd));
        file.WriteFailed = file.HostError != 0;
    }
    file.BufferEnd = 0;
}

void Put(TextFile& file, std::string_view bytes) {
    for (const char c : bytes) {
        // The flush comes only when another byte needs the room, so a buffer filled to exactly
        // 4096 bytes waits for the next Put or for FileClose.
        if (file.BufferEnd == static_cast<int>(file.Buffer.size())) Flush(file);
        file.Buffer[file.BufferEnd++] = static_cast<uint8_t>(c);
    }
}

// What a copy takes from the file named model (a DOS name).
bool ModelOf(std::string_view model, CopyProperties& properties) {
    if (model.empty()) return false;
    const ResolvedName where = ResolveExistingFile(model);
    struct stat info {};
    return where.Error == 0 && stat(where.HostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ReadCopyPropertiesOf(where.HostPath, properties);
}

// From here on the TextFile holds the descriptor and both paths, and FileClose must finish or
// abandon the new file. BackupPath stays empty, which marks this kind of writing there.
void StartWriting(TextFile& file, const NewFile& created, bool keepExisting) {
    file.Descriptor = created.Descriptor;
    file.OpenMode = TextFile::Mode::Writing;
    file.TemporaryPath = created.TemporaryPath;
    file.TargetPath = created.TargetPath;
    file.KeepExisting = keepExisting;
    Files.LastResult = 0;
}

uint8_t CreateError(TextFile& file, int error) {
    file.HostError = error;
    return DosErrorOfCreate(error);
}

void CreateNewAt(TextFile& file, const std::string& target, std::string_view model) {
    struct stat old {};
    // lstat counts a symbolic link as existing even when its target is missing. A name taken only
    // later is a matter for FileClose, which passes KeepExisting on.
    if (lstat(target.c_str(), &old) == 0) {
        Files.LastResult = DosError::AccessDenied;
        // Tells a taken name apart from other refusals that also read as AccessDenied.
        file.HostError = EEXIST;
        return;
    }
    NewFile created;
    if (const int error = OpenNewFile(target, created); error != 0) {
        Files.LastResult = CreateError(file, error);
        return;
    }
    CopyProperties properties;
    // The mode is set through the descriptor before the first line is written; without a usable
    // model it is NewFileMode.
    if (ModelOf(model, properties)) GiveCopyProperties(properties, created.Descriptor);
    else fchmod(created.Descriptor, NewFileMode());
    StartWriting(file, created, true);
}

// The caller has followed the links in target, so the file that a link points to is replaced and
// the link itself stays.
void CreateReplacing(TextFile& file, const std::string& target) {
    struct stat old {};
    const bool exists = stat(target.c_str(), &old) == 0;
    // old holds data only when exists is true, so each use of it depends on that.
    if (exists && (!S_ISREG(old.st_mode) || HostFileReadOnly(AT_FDCWD, target.c_str(), old))) {
        Files.LastResult = DosError::AccessDenied;
        file.HostError = S_ISDIR(old.st_mode) ? EISDIR : EACCES;
        return;
    }
    NewFile created;
    if (const int error = OpenNewFile(target, created); error != 0) {
        // A directory that takes no new file may still let the file itself be written.
        if (exists && (error == EACCES || error == EPERM)) {
            // Only for a file that exists and only for these two errors. With ENOSPC, for example,
            // the create just fails and InPlaceNeeded stays false.
            file.InPlaceNeeded = true;
            file.TargetPath = target;
        }
        Files.LastResult = CreateError(file, error);
        return;
    }
    if (!exists) {
        fchmod(created.Descriptor, NewFileMode());
    } else if (!TakesThePlaceOf(target, old, created.Descriptor)) {
        // StartWriting does not take over the new file on this path, so it has to be given up
        // here.
        AbandonNewFile(created);
        file.InPlaceNeeded = true;
        file.TargetPath = target;
        Files.LastResult = DosError::AccessDenied;
        file.HostError = EPERM;
        return;
    }
    StartWriting(file, created, false);
}

void CreateForWriting(TextFile& file, std::string_view name, bool keepExisting, std::string_view model) {
    // Clearing forgets a descriptor without closing it, so a TextFile must be closed before it is
    // used for another file.
    file = TextFile{};
    const ResolvedName where = ResolveNewFile(name);
    if (where.Error != 0) {
        Files.LastResult = where.Error;
        return;
    }
    // A name kept free is not followed through a link: the link itself is what exists there.
    if (keepExisting) CreateNewAt(file, where.HostPath, model);
    else CreateReplacing(file, FollowLinks(where.HostPath));
}

}  // namespace

void ResetFiles() { Files = FilesState{}; }

uint8_t FileIOResult() { return Files.LastResult; }

void FileOpenRead(TextFile& file, std::string_view name) {
    file = TextFile{};
    const ResolvedName where = ResolveExistingFile(name);
    if (where.Error != 0) {
        Files.LastResult = where.Error;
        return;
    }
    FileOpenHostRead(file, where.HostPath);
}

void FileOpenHostRead(TextFile& file, const std::string& hostPath) {
    file = TextFile{};
    // O_NONBLOCK keeps the open from waiting when the name is a FIFO without a writer. The type is
    // then checked on the descriptor, so the file checked is the file read.
    const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        Files.LastResult = DosErrorOfOpen(errno, hostPath);
        return;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // Directories and devices are not text files.
        close(fd);
        Files.LastResult = DosError::AccessDenied;
        return;
    }
    // The flag was needed only for the open; the other status flags are kept.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.Descriptor = fd;
    file.OpenMode = TextFile::Mode::Reading;
    Files.LastResult = 0;
}

void FileOpenHostText(TextFile& file, std::string_view text) {
    file = TextFile{};
    // A file of the memory's own, so the lines are read exactly as from a file on disk.
    const int fd = memfd_create("text", MFD_CLOEXEC);
    if (fd < 0) {
        Files.LastResult = DosErrorOf(errno);
        return;
    }
    if (const int error = WriteAll(fd, text.data(), text.size()); error != 0) {
        Files.LastResult = DosErrorOf(error);
        close(fd);
        return;
    }
    // Writing left the position at the end, where the first Fill would find no data.
    lseek(fd, 0, SEEK_SET);
    file.Descriptor = fd;
    file.OpenMode = TextFile::Mode::Reading;
    Files.LastResult = 0;
}

void FileCreate(TextFile& file, std::string_view name) { CreateForWriting(file, name, false, {}); }

void FileRewrite(TextFile& file, const std::string& backupHostPath) {
    // Copied out first, because clearing the TextFile on the next line would lose it.
    const std::string target = file.TargetPath;
    file = TextFile{};
    // Without O_CREAT the file must still exist, and O_NOFOLLOW refuses a link that has taken its
    // place.
    const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 || ftruncate(fd, 0) != 0) {
        // errno is saved before close, which may change it.
        file.HostError = errno;
        if (fd >= 0) close(fd);
        Files.LastResult = DosErrorOf(file.HostError);
        return;
    }
    file.Descriptor = fd;
    file.OpenMode = TextFile::Mode::Writing;
    file.TargetPath = target;
    // A path that is not empty sends FileClose to the branch that syncs the file and can restore
    // it.
    file.BackupPath = backupHostPath;
    Files.LastResult = 0;
}

void FileCreateNew(TextFile& file, std::string_view name, std::string_view model) {
    CreateForWriting(file, name, true, model);
}

void FileCreateNewHost(TextFile& file, const std::string& hostPath, std::string_view model) {
    file = TextFile{};
    CreateNewAt(file, hostPath, model);
}

std::string FileHostPath(std::string_view name) {
    const ResolvedName where = ResolveNewFile(name);
    return where.Error == 0 ? where.HostPath : std::string();
}

void FileRemoveStaleTemporaries(std::string_view name) {
    const std::string host = FileHostPath(name);
    // Links are followed as in CreateForWriting, so the search is beside the file that a create
    // would replace.
    if (!host.empty()) RemoveStaleTemporaries(FollowLinks(host));
}

namespace {

// Past what a line keeps: up to the line's end (not taken), through whole buffers at a time.
void SkipRestOfLine(TextFile& file) {
    while (Peek(file) >= 0) {
        const uint8_t* start = file.Buffer.data() + file.BufferStart;
        const uint8_t* end = file.Buffer.data() + file.BufferEnd;
        const uint8_t* found = std::find_if(start, end, [](uint8_t c) { return c == '\r' || c == '\n' || c == CtrlZ; });
        // When no end was found this equals BufferEnd, and the next Peek refills the buffer.
        file.BufferStart = static_cast<int>(found - file.Buffer.data());
        if (found != end) return;
    }
}

}  // namespace

// An empty result can be an empty line or the end of the data; FileAtEnd tells them apart. A last
// line without a line end is returned like any other.
String255 FileReadLine(TextFile& file) {
    String255 line;
    if (file.OpenMode != TextFile::Mode::Reading) return line;
    KeepScreenFresh();
    for (;;) {
        const int c = Peek(file);
        if (c < 0 || c == CtrlZ) return line;  // the Ctrl-Z stays: the data ends there
        ++file.BufferStart;
        if (c == '\n') return line;
        if (c == '\r') {
            // This Peek may refill the buffer, so a CR at the end of one buffer still pairs with
            // an LF at the start of the next.
            if (Peek(file) == '\n') ++file.BufferStart;
            return line;
        }
        // Past 255 characters the rest of the line is read through and dropped.
        if (line.Length() < line.MaxLength()) line.Append(static_cast<char>(c));
        else SkipRestOfLine(file);
    }
}

void FileWriteLine(TextFile& file, std::string_view text) {
    if (file.OpenMode != TextFile::Mode::Writing) return;
    Put(file, text);
    Put(file, "\r\n");
}

bool FileStoppedAtCtrlZ(TextFile& file) {
    if (file.OpenMode != TextFile::Mode::Reading || Peek(file) != CtrlZ) return false;
    // The mark itself is one byte, so a second one in the buffer already answers the question.
    if (file.BufferEnd - file.BufferStart > 1) return true;
    struct stat info {};
    // The mark is the last byte buffered, so the descriptor stands just after it. With the mark as
    // byte 4096 of a 5000-byte file, 5000 > 4096 gives true; in a file of 4096 bytes it gives
    // false.
    const off_t position = lseek(file.Descriptor, 0, SEEK_CUR);
    return fstat(file.Descriptor, &info) == 0 && position >= 0 && info.st_size > position;
}

HostStamp FileHostStamp(const TextFile& file) {
    HostStamp stamp;
    struct stat info {};
    if (file.OpenMode != TextFile::Mode::Reading || fstat(file.Descriptor, &info) != 0) return stamp;
    stamp.Size = info.st_size;
    // The cast comes before the multiplication to make it 64 bits wide: 2 s and 500 ns give
    // 2,000,000,500.
    stamp.ModifiedNanos = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

bool FileAtEnd(TextFile& file) {
    if (file.OpenMode != TextFile::Mode::Reading) return true;
    const int c = Peek(file);
    return c < 0 || c == CtrlZ;
}

// The first result must be kept: a second call finds the mode Closed, touches no descriptor and
// returns true even after a failure.
bool FileClose(TextFile& file) {
    bool succeeded = true;
    if (file.OpenMode == TextFile::Mode::Writing && !file.BackupPath.empty()) {
        Flush(file);
        if (!file.WriteFailed && FileCalls.Fsync(file.Descriptor) != 0) {
            file.WriteFailed = true;
            file.HostError = errno;
        }
        // Set before the close, so a failure of the close alone leaves Synced true and starts no
        // restore.
        file.Synced = !file.WriteFailed;
        // The restore writes through the same descriptor, so it has to come before the close.
        if (file.WriteFailed) file.Restored = RestoreFromBackup(file.BackupPath, file.Descriptor) == 0;
        // The close runs in either case, but its errno is recorded only when no earlier failure
        // holds that place.
        if (FileCalls.Close(file.Descriptor) != 0 && !file.WriteFailed) {
            file.WriteFailed = true;
            file.HostError = errno;
        }
        succeeded = !file.WriteFailed;
    } else if (file.OpenMode == TextFile::Mode::Writing) {
        Flush(file);
        NewFile created{file.Descriptor, file.TemporaryPath, file.TargetPath};
        if (file.WriteFailed) {
            AbandonNewFile(created);
        } else if (const int error = FinishNewFile(created, !file.KeepExisting); error != 0) {
            file.WriteFailed = true;
            file.HostError = error;
        }
        succeeded = !file.WriteFailed;
    } else if (file.OpenMode == TextFile::Mode::Reading) {
        close(file.Descriptor);
    }
    file.OpenMode = TextFile::Mode::Closed;
    file.Descriptor = -1;
    return succeeded;
}

bool FileCopyNewHost(std::string_view source, const std::string& hostCopy, int& hostError) {
    hostError = 0;
    const ResolvedName from = ResolveExistingFile(source);
    if (from.Error != 0) {
        // Callers of the copies expect an errno, so the DOS error is translated.
        hostError = HostErrorOf(from.Error);
        return false;
    }
    const int in = open(from.HostPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (in < 0 || fstat(in, &info) != 0) {
        hostError = errno;
        if (in >= 0) close(in);
        return false;
    }
    struct stat existing {};
    // A taken name is refused before any copying starts. The callback lets input be taken while
    // the copy runs.
    hostError = lstat(hostCopy.c_str(), &existing) == 0 ? EEXIST : CopyToNewFile(in, info, hostCopy, TakeInputMeanwhile);
    close(in);
    return hostError == 0;
}

bool FileCopyNew(std::string_view source, std::string_view copy, int& hostError, std::string& hostPath) {
    hostError = 0;
    const ResolvedName to = ResolveNewFile(copy);
    if (to.Error != 0) {
        hostError = HostErrorOf(to.Error);
        return false;
    }
    // Filled in before the copy, so it is set even when the copy fails; when the name does not
    // resolve, the caller's string stays unchanged.
    hostPath = to.HostPath;
    return FileCopyNewHost(source, to.HostPath, hostError);
}
