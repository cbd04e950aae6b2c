/*
 * Answers DOS-style directory searches from the host's file system, and converts packed times,
 * splits paths and reports current directories. FindFirst resolves and opens the directory and
 * hangs a DirectorySearch on the caller's SearchRec; FindNext carries on from there. Both get
 * their hits from NextHit, which walks a list of names, matches the pattern and asks the host
 * about each match. The search object is dropped when no hit is left.
 */
#include "platform/dos/directories.h"

#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_names.h"

// The state of one search, held through a shared pointer. Copying is forbidden because the
// destructor closes Descriptor, and two copies would close it twice.
struct DirectorySearch {
    std::shared_ptr<const DirectoryNames> Names;
    std::string HostPath;
    std::string ParentHostPath;  // empty at a drive's root, which has no "." and ".."
    int Descriptor = -1;         // the directory, so that entries are examined by name alone
    DosFields Pattern{};
    uint8_t Attributes = 0;
    int Next = 0;                // -2 ".", -1 "..", then the entries in order

    DirectorySearch() = default;
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;
    ~DirectorySearch() {
        if (Descriptor >= 0) close(Descriptor);
    }
};

namespace {

constexpr int32_t LargestSize = 0x7FFFFFFF;

// Date in the high word, time in the low one, so a later moment is the larger number. 14 March
// 1995, 10:30:45 gives 7790 and 21462; seconds are halved, so 45 comes back as 44.
uint32_t PackTime(int year, int month, int day, int hour, int minute, int second) {
    const auto date = static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day);
    const auto time = static_cast<uint32_t>(hour << 11 | minute << 5 | second / 2);
    return date << 16 | time;
}

// DOS dates run from 1980 to 2107; times outside are held at the ends.
uint32_t PackedLocalTime(const timespec& moment) {
    struct tm local {};
    const time_t seconds = moment.tv_sec;
    if (!localtime_r(&seconds, &local)) return PackTime(1980, 1, 1, 0, 0, 0);
    const int year = local.tm_year + 1900;
    if (year < 1980) return PackTime(1980, 1, 1, 0, 0, 0);
    // The year has seven bits, 127 at most, and stored seconds are even, hence 58.
    if (year > 2107) return PackTime(2107, 12, 31, 23, 59, 58);
    return PackTime(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                    local.tm_sec);
}

bool Matches(const DosFields& pattern, const DosFields& name) {
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

// Fills found from a host entry; false when DOS would not list it for this search.
bool Describe(const DirectorySearch& search, const char* hostName, const struct stat& info,
              bool dotName, SearchRec& found) {
    uint8_t attributes = 0;
    if (S_ISDIR(info.st_mode)) {
        attributes = DirectoryAttribute;
    } else if (S_ISREG(info.st_mode)) {
        attributes = ArchiveAttribute;
        if (HostFileReadOnly(search.Descriptor, hostName, info)) attributes |= ReadOnlyAttribute;
    } else {
        return false;  // devices, pipes and sockets are no files to DOS
    }
    if (dotName) attributes |= HiddenAttribute;
    const uint8_t special = attributes & (HiddenAttribute | SystemAttribute | DirectoryAttribute);
    // Hidden, system and directory entries must be asked for; archive and read-only never keep an
    // entry out. A host directory whose name starts with a dot needs both the hidden and the
    // directory bit.
    if ((special & ~search.Attributes) != 0) return false;
    found.Attr = attributes;
    found.Time = PackedLocalTime(info.st_mtim);
    found.Size = S_ISDIR(info.st_mode) ? 0
                 : info.st_size > LargestSize ? LargestSize
                                              : static_cast<int32_t>(info.st_size);
    return true;
}

// "." and ".." of a subdirectory: directories whatever their host names look like.
bool DescribeDotEntry(const DirectorySearch& search, std::string_view name, SearchRec& found) {
    DosFields fields;
    DosNameFields(name, false, fields);
    if (!Matches(search.Pattern, fields)) return false;
    const std::string& hostPath = name == "." ? search.HostPath : search.ParentHostPath;
    struct stat info {};
    if (stat(hostPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (!Describe(search, name.data(), info, false, found)) return false;
    found.Name = name;
    return true;
}

// The next hit; entries that vanished or cannot be examined are passed over.
uint8_t NextHit(DirectorySearch& search, SearchRec& found) {
    while (search.Next < 0) {
        const std::string_view name = search.Next == -2 ? "." : "..";
        // Next moves on before the entry is examined, so one that fails is not tried again and the
        // following call resumes after a hit.
        ++search.Next;
        if (DescribeDotEntry(search, name, found)) return 0;
    }
    const DirectoryNames& names = *search.Names;
    while (search.Next < static_cast<int>(names.Size())) {
        const auto entry = static_cast<uint32_t>(search.Next++);
        const DosFields& fields = names.Fields(entry);
        if (fields[0] == ' ' || !Matches(search.Pattern, fields)) continue;
        const char* hostName = names.HostName(entry);
        struct stat info {};
        // Links are followed, so a link is listed as what it points to and a dangling one is
        // skipped.
        if (fstatat(search.Descriptor, hostName, &info, 0) != 0) continue;
        if (!Describe(search, hostName, info, hostName[0] == '.', found)) continue;
        found.Name = DosNameText(fields);
        return 0;
    }
    return DosError::NoMoreFiles;
}

}  // namespace

// found is cleared before pattern is read, so pattern must not point into found. An error from the
// directory part comes first; an existing directory with no name after it gives NoMoreFiles.
uint8_t FindFirst(std::string_view pattern, uint8_t attributes, SearchRec& found) {
    found = SearchRec{};
    const std::size_t nameStart = DosNameStart(pattern);
    const std::string_view name = pattern.substr(nameStart);
    const ResolvedDirectory directory = ResolveDirectory(pattern.substr(0, nameStart));
    if (directory.Error != 0) return directory.Error;
    if (name.empty()) return DosError::NoMoreFiles;
    auto search = std::make_shared<DirectorySearch>();
    if (!DosNameFields(name, true, search->Pattern)) return DosError::PathNotFound;
    // O_PATH is enough for examining entries by name and needs no read permission on the directory
    // itself; the names come from the resolved directory.
    search->Descriptor = open(directory.HostPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (search->Descriptor < 0) return DosError::PathNotFound;
    search->Names = directory.Names;
    search->HostPath = directory.HostPath;
    search->ParentHostPath = directory.ParentHostPath;
    search->Attributes = attributes;
    search->Next = directory.ParentHostPath.empty() ? 0 : -2;
    found.Search = search;
    return FindNext(found);
}

uint8_t FindNext(SearchRec& found) {
    if (!found.Search) return DosError::NoMoreFiles;
    const uint8_t result = NextHit(*found.Search, found);
    if (result != 0) found.Search.reset();  // the directory is let go as soon as the search ends
    return result;
}

// Undoes PackTime without checking ranges: 0 gives 1980 with month 0 and day 0.
DateTime UnpackTime(uint32_t packed) {
    DateTime result;
    result.Year = static_cast<uint16_t>((packed >> 25) + 1980);
    result.Month = static_cast<uint8_t>(packed >> 21 & 0x0F);
    result.Day = static_cast<uint8_t>(packed >> 16 & 0x1F);
    result.Hour = static_cast<uint8_t>(packed >> 11 & 0x1F);
    result.Minute = static_cast<uint8_t>(packed >> 5 & 0x3F);
    result.Second = static_cast<uint8_t>((packed & 0x1F) * 2);
    return result;
}

PathParts SplitPath(std::string_view path) {
    PathParts parts;
    const auto directoryEnd = path.find_last_of("\\:");
    const std::size_t nameStart = directoryEnd == std::string_view::npos ? 0 : directoryEnd + 1;
    parts.Directory = path.substr(0, nameStart);
    const std::string_view name = path.substr(nameStart);
    const auto dot = name.rfind('.');
    parts.Name = name.substr(0, dot);
    if (dot != std::string_view::npos) parts.Extension = name.substr(dot);
    return parts;
}

uint8_t GetCurrentDirectory(uint8_t drive, String255& directory) {
    const DosDrive* found = DriveByNumber(drive);
    if (!found) return DosError::InvalidDrive;
    directory = std::string_view(std::string{found->Letter, ':'});
    for (const std::string& name : found->CurrentDirectory) directory += "\\" + name;
    if (found->CurrentDirectory.empty()) directory += '\\';
    return 0;
}

// The access check lets root write whatever the mode bits say, so for root a file counts as
// read-only when no write bit is set. path is taken relative to the open directory.
bool HostFileReadOnly(int directoryDescriptor, const char* path, const struct stat& info) {
    if (geteuid() == 0) return (info.st_mode & 0222) == 0;
    return faccessat(directoryDescriptor, path, W_OK, 0) != 0;
}
