/*
 * Opens, fills and finishes output files in one of two ways. Normally OpenOutputFile hands out the
 * descriptor of a new file made for the target, and FinishOutputFile puts that file into place or
 * abandons it. Where this cannot be done, the old content is first copied to a backup and the
 * target itself is emptied and written; a non-empty BackupPath tells FinishOutputFile that this
 * way was taken. Between the two calls the caller writes to Descriptor and keeps the errno of a
 * failed write for the second. WriteNewFile stands apart: it tries names in turn and replaces
 * nothing.
 */
#include "mld/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "mld/mld_input.h"

namespace {

std::string Reason(int error) { return std::strerror(error); }

// The start of the file, up to bytes of it.
bool ReadStart(const std::string& path, std::size_t bytes, std::string& start, bool& whole) {
    // O_NONBLOCK keeps the open from waiting for a writer should the path name a FIFO.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    // The extra byte tells a file of just this size from a longer one: with bytes 4, a file of 4
    // gives got 4 and whole true, a file of 5 gives got 5 and whole false, and start is cut back
    // to 4.
    start.resize(bytes + 1);
    std::size_t got = 0;
    while (got < start.size()) {
        const ssize_t n = read(fd, start.data() + got, start.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    whole = got <= bytes;
    start.resize(std::min(got, bytes));
    return true;
}

// For OUT the names run OUT.BAK, OUT.BK1, and so on to OUT.BK9 for number 9.
std::string BackupName(const std::string& base, int number) {
    return base + (number == 0 ? ".BAK" : ".BK" + std::to_string(number));
}

// The old content of the file kept whole and synced beside it; the backup's path, or the failure.
MldResult<std::string> KeepBackup(const std::string& name, const std::string& target, const struct stat& old) {
    MldResult<std::string> kept;
    const int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        kept.Fail(name + ": " + Reason(errno));
        return kept;
    }
    for (int number = 0; number <= 9; ++number) {
        const std::string backup = BackupName(target, number);
        // Each try copies from the first byte, wherever an earlier one left the offset.
        if (lseek(fd, 0, SEEK_SET) != 0) break;
        const int error = CopyToNewFile(fd, old, backup);
        // Only a taken name leads to the next number; another error ends the search and is
        // reported.
        if (error == EEXIST) continue;
        close(fd);
        if (error != 0)
            kept.Fail(name + ": cannot be written in place without a backup: " + backup + ": " + Reason(error));
        else
            kept.Output = backup;
        return kept;
    }
    close(fd);
    kept.Fail(name + ": cannot be written in place: every backup name up to " + BackupName(target, 9) + " is taken");
    return kept;
}

// The name, or one that differs from it only in case, is taken in its directory.
bool TakenIgnoringCase(const std::string& path) {
    struct stat taken {};
    // lstat does not follow links, so a symlink that leads nowhere also counts as taken.
    if (lstat(path.c_str(), &taken) == 0) return true;
    const auto slash = path.rfind('/');
    // The slash stays with the directory, so "/x" is looked up in "/"; a bare name is looked up in
    // ".".
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    DIR* listing = opendir(directory.c_str());
    // The exact name was tested above; without a listing only the comparison that ignores case is
    // left out.
    if (listing == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(listing))
        found = found || strcasecmp(entry->d_name, name.c_str()) == 0;
    closedir(listing);
    return found;
}

}  // namespace

// On success Descriptor is open and the file must go through FinishOutputFile, even when writing
// fails; on failure Descriptor is -1.
MldResult<OutputFile> OpenOutputFile(const std::string& name, bool force, const OwnKindTest& ownKind,
                                     const std::string& inputPath, std::size_t kindBytes) {
    MldResult<OutputFile> opened;
    OutputFile& file = opened.Output;
    file.Name = name;
    file.Target = FollowLinks(name);
    struct stat old {};
    const bool exists = stat(file.Target.c_str(), &old) == 0;
    if (exists) {
        struct stat input {};
        // Comparing device and inode also catches the input under another path or through a link.
        // force does not lift this refusal.
        if (!inputPath.empty() && stat(inputPath.c_str(), &input) == 0 && input.st_dev == old.st_dev &&
            input.st_ino == old.st_ino) {
            opened.Fail(name + ": is the input itself; it is left as it is");
            return opened;
        }
        if (!S_ISREG(old.st_mode)) {
            opened.Fail(name + ": is not a regular file; it is left as it is");
            return opened;
        }
        std::string start;
        bool whole = false;
        // With force an unreadable file does not stop the run, since its kind no longer matters.
        if (!ReadStart(file.Target, kindBytes, start, whole) && !force) {
            opened.Fail(name + ": " + Reason(errno) + "; it is left as it is");
            return opened;
        }
        // An empty existing file holds nothing to lose, so it is replaced without asking ownKind.
        if (!force && !start.empty() && !ownKind(start, whole)) {
            opened.Fail(name + ": exists and is not a file of this kind; it is left as it is (--force replaces it)");
            return opened;
        }
        RemoveStaleTemporaries(file.Target);
    }
    const int error = OpenNewFile(file.Target, file.Created);
    // A directory may refuse a new file while the existing one can still be written. Only these
    // two errors, and only for an existing target, lead to writing in place.
    bool inPlace = exists && (error == EACCES || error == EPERM);
    if (error != 0 && !inPlace) {
        opened.Fail(name + ": " + Reason(error));
        return opened;
    }
    if (error == 0) {
        // A target that did not exist has no properties to carry over, so it just gets the mode
        // for new files. For an existing one, a false answer from TakesThePlaceOf switches to
        // writing in place.
        if (!exists) fchmod(file.Created.Descriptor, NewFileMode());
        else if (!TakesThePlaceOf(file.Target, old, file.Created.Descriptor)) inPlace = true;
    }
    if (!inPlace) {
        file.Descriptor = file.Created.Descriptor;
        return opened;
    }
    // A temporary exists only when OpenNewFile succeeded; after a refusal there is nothing to
    // abandon.
    if (error == 0) AbandonNewFile(file.Created);
    // The backup must be complete before ftruncate below empties the target, as from then on it is
    // the only copy of the old content.
    MldResult<std::string> backup = KeepBackup(name, file.Target, old);
    if (opened.Adopt(backup)) return opened;
    file.BackupPath = backup.Output;
    file.Descriptor = open(file.Target.c_str(), O_WRONLY | O_CLOEXEC);
    if (file.Descriptor < 0 || ftruncate(file.Descriptor, 0) != 0) {
        opened.Fail(name + ": " + Reason(errno) + "; its old content is kept as " + file.BackupPath);
        if (file.Descriptor >= 0) close(file.Descriptor);
        file.Descriptor = -1;
    }
    return opened;
}

// Descriptor is -1 on every return, so the file cannot be written to or finished again.
MldResult<bool> FinishOutputFile(OutputFile& file, int writeError) {
    MldResult<bool> finished;
    if (!file.BackupPath.empty()) {
        int error = writeError;
        // The target has already been changed, so the data is synced before success is reported; a
        // failure here is handled like a failed write.
        if (error == 0 && fsync(file.Descriptor) != 0) error = errno;
        if (error != 0) {
            // Restoring writes through the open descriptor, so the close comes after it. The
            // close's error counts only when restoring went well, which keeps the first cause in
            // the message.
            int restoreError = RestoreFromBackup(file.BackupPath, file.Descriptor);
            if (close(file.Descriptor) != 0 && restoreError == 0) restoreError = errno;
            if (restoreError == 0) {
                finished.Fail(file.Name + ": " + Reason(error) + "; written in place, its old content is back and kept as " +
                              file.BackupPath);
            } else {
                finished.Fail(file.Name + ": " + Reason(error) + "; written in place, and its old content could not be "
                              "put back (" + Reason(restoreError) + "): it is kept as " + file.BackupPath);
            }
        } else if (close(file.Descriptor) != 0) {
            finished.Fail(file.Name + ": " + Reason(errno) + " on closing it; written in place, its old content kept as " +
                          file.BackupPath);
        } else {
            // This is a success with a message: Failed stays false, and the user learns that a
            // backup remains.
            finished.Warn(file.Name + ": has other names or properties a new file cannot keep: written in place, "
                          "its old content kept as " + file.BackupPath);
        }
        file.Descriptor = -1;
        return finished;
    }
    if (writeError != 0) {
        AbandonNewFile(file.Created);
        finished.Fail(file.Name + ": " + Reason(writeError) + "; it is left as it was");
    } else if (const int error = FinishNewFile(file.Created, true); error != 0) {
        finished.Fail(file.Name + ": " + Reason(error) + "; it is left as it was");
    }
    // Descriptor is a copy of Created.Descriptor here, so it is only cleared, not closed.
    file.Descriptor = -1;
    return finished;
}

MldResult<bool> WriteOutputFile(const std::string& name, std::string_view bytes, bool force, const OwnKindTest& ownKind,
                                const std::string& inputPath) {
    MldResult<bool> written;
    MldResult<OutputFile> opened = OpenOutputFile(name, force, ownKind, inputPath);
    if (written.Adopt(opened)) return written;
    const int error = WriteAll(opened.Output.Descriptor, bytes.data(), bytes.size());
    // Called after a failed write too, since it is what undoes the opening.
    MldResult<bool> finished = FinishOutputFile(opened.Output, error);
    written.Adopt(finished);
    return written;
}

MldResult<std::string> WriteNewFile(const std::function<std::string(int number)>& nameFor, int tries,
                                    std::string_view bytes) {
    MldResult<std::string> written;
    for (int number = 0; number < tries; ++number) {
        const std::string path = nameFor(number);
        if (TakenIgnoringCase(path)) continue;
        NewFile file;
        if (const int error = OpenNewFile(path, file); error != 0) {
            written.Fail(path + ": " + Reason(error));
            return written;
        }
        fchmod(file.Descriptor, NewFileMode());
        if (const int error = WriteAll(file.Descriptor, bytes.data(), bytes.size()); error != 0) {
            AbandonNewFile(file);
            written.Fail(path + ": " + Reason(error));
            return written;
        }
        const int error = FinishNewFile(file, false);
        // The name may have been taken since the test above; the bytes are then written again
        // under the next one.
        if (error == EEXIST) continue;
        if (error != 0) {
            written.Fail(path + ": " + Reason(error));
            return written;
        }
        written.Output = path;
        return written;
    }
    written.Fail(nameFor(0) + ": no free name for it");
    return written;
}
