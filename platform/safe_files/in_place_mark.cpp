/*
 * Leaves a note about a file being overwritten in place, so that a later run can tell whether the
 * write was completed. The note is a small file in a state directory, named after the target's
 * device and inode, holding the backup's path, its shown form, and the size and digest of the
 * intended content. It has to exist before the target is touched and be cleared once the write is
 * done. UnfinishedInPlaceWrite finds it again and compares the target with it.
 */
#include "platform/safe_files/in_place_mark.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/safe_files/safe_write.h"
#include "platform/safe_files/state_directory.h"

namespace {

// A mark is small; a larger file there is none of ours.
constexpr std::size_t LargestMark = 16384;
// The file is read for its digest only up to this size; a larger one is no song written in place.
constexpr off_t LargestMarkedFile = 64 << 20;

// The mark's name for the file at target: one per file, whatever name it is reached by.
std::string MarkName(const std::string& target) {
    struct stat info {};
    if (stat(target.c_str(), &info) != 0) return std::string();
    // Device 5 and inode 77 give /in-place-5-77; the slash joins it to a directory. The name
    // follows the inode, so a file put in the target's place by a rename has another mark.
    return "/in-place-" + std::to_string(info.st_dev) + "-" + std::to_string(info.st_ino);
}

// Returns the text up to the next null byte and moves at past it: in "ab\0c\0" the first call
// gives "ab" and sets at to 3. A field without its null counts as empty and ends the text, so a
// truncated mark fails the checks in ReadMark.
std::string Field(const std::string& text, std::size_t& at) {
    const std::size_t end = text.find('\0', at);
    if (end == std::string::npos) {
        at = text.size();
        return std::string();
    }
    const std::string field = text.substr(at, end - at);
    at = end + 1;
    return field;
}

bool ReadMark(const std::string& path, InPlaceWrite& write) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    std::string text(LargestMark, '\0');
    const ssize_t got = read(fd, text.data(), text.size());
    close(fd);
    if (got <= 0) return false;
    text.resize(static_cast<std::size_t>(got));
    std::size_t at = 0;
    write.Backup = Field(text, at);
    write.BackupShown = Field(text, at);
    const std::string size = Field(text, at);
    const std::string digest = Field(text, at);
    char* sizeEnd = nullptr;
    char* digestEnd = nullptr;
    write.Size = std::strtoull(size.c_str(), &sizeEnd, 10);
    write.Digest = std::strtoull(digest.c_str(), &digestEnd, 10);
    // strtoull stops at the first character it cannot use, so "12x" is refused here. Empty numbers
    // need their own test, since they would pass as 0. BackupShown may be empty.
    return !write.Backup.empty() && !size.empty() && *sizeEnd == '\0' && !digest.empty() && *digestEnd == '\0';
}

// Whether the file at target holds what was written.
bool HoldsWhatWasWritten(const std::string& target, const InPlaceWrite& write) {
    // O_NONBLOCK keeps the open from hanging if the target has become a FIFO.
    const int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    // A different size settles the answer without reading any content.
    bool same = fstat(fd, &info) == 0 && info.st_size == static_cast<off_t>(write.Size) && info.st_size <= LargestMarkedFile;
    uint64_t digest = ContentDigestStart;
    std::vector<char> buffer(65536);
    for (ssize_t got; same && (got = read(fd, buffer.data(), buffer.size())) != 0;) {
        if (got < 0) same = false;
        else digest = ContentDigest(digest, buffer.data(), static_cast<std::size_t>(got));
    }
    close(fd);
    return same && digest == write.Digest;
}

}  // namespace

uint64_t ContentDigest(uint64_t digest, const void* bytes, std::size_t size) {
    const auto* at = static_cast<const unsigned char*>(bytes);
    // Each byte is mixed in by xor and a multiplication that wraps at 64 bits. Content fed in
    // pieces gives the same digest as in one call, as long as each call receives the result of the
    // one before.
    for (std::size_t i = 0; i < size; ++i) digest = (digest ^ at[i]) * 1099511628211ull;
    return digest;
}

std::string MarkInPlaceWrite(const std::string& target, const InPlaceWrite& write) {
    const std::string name = MarkName(target);
    const std::string directory = StateDirectory();
    if (name.empty() || directory.empty()) return std::string();
    const std::string path = directory + name;
    std::string text = write.Backup;
    for (const std::string& field :
         {write.BackupShown, std::to_string(write.Size), std::to_string(write.Digest)}) {
        // A path cannot contain a null byte, so it can separate the fields without escaping.
        text += '\0';
        text += field;
    }
    text += '\0';
    NewFile file;
    if (OpenNewFile(path, file) != 0) return std::string();
    if (WriteAll(file.Descriptor, text.data(), text.size()) != 0) {
        AbandonNewFile(file);
        return std::string();
    }
    // The path is returned only when the mark was finished; an empty result means there is no mark
    // to rely on, and ClearInPlaceMark accepts it as nothing to do.
    return FinishNewFile(file, true) == 0 ? path : std::string();
}

void ClearInPlaceMark(const std::string& mark) {
    if (!mark.empty()) unlink(mark.c_str());
}

bool UnfinishedInPlaceWrite(const std::string& target, InPlaceWrite& found) {
    found = InPlaceWrite{};
    const std::string name = MarkName(target);
    if (name.empty()) return false;
    for (const std::string& directory : StateDirectoryChoices()) {
        const std::string path = directory + name;
        if (!ReadMark(path, found)) continue;
        struct stat backup {};
        // A write counts as unfinished only if its backup still exists and the target differs from
        // what was intended. Otherwise the mark is stale and is removed, and the search goes on.
        if (lstat(found.Backup.c_str(), &backup) == 0 && !HoldsWhatWasWritten(target, found)) return true;
        ClearInPlaceMark(path);
    }
    // ReadMark may have filled in parts of a mark that was refused or stale, so the caller gets an
    // empty one back.
    found = InPlaceWrite{};
    return false;
}
