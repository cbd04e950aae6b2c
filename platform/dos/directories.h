// DOS directory services over the host's directories: searches by 8.3 wildcard pattern and
// attributes, the drives' current directories, the parts of a path and packed DOS times.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "text/short_string.h"

constexpr uint8_t ReadOnlyAttribute = 0x01;
constexpr uint8_t HiddenAttribute = 0x02;
constexpr uint8_t SystemAttribute = 0x04;
constexpr uint8_t VolumeLabelAttribute = 0x08;
constexpr uint8_t DirectoryAttribute = 0x10;
constexpr uint8_t ArchiveAttribute = 0x20;
constexpr uint8_t AnyFileAttributes = 0x3F;

struct DirectorySearch;

struct SearchRec {
    uint8_t Attr = 0;
    uint32_t Time = 0;  // packed DOS date (high 16 bits) and time, local time
    int32_t Size = 0;
    ShortString<12> Name;
    std::shared_ptr<DirectorySearch> Search;  // the search's own state
};

// pattern: a DOS name with "*" and "?", optionally after a drive and directories. Hidden, system
// and directory entries come only when attributes asks for them; ordinary files always. Results:
// 0 a hit in found; else the DosError: PathNotFound for a bad path, InvalidDrive, NoMoreFiles.
uint8_t FindFirst(std::string_view pattern, uint8_t attributes, SearchRec& found);
uint8_t FindNext(SearchRec& found);

struct DateTime {
    uint16_t Year = 1980;
    uint8_t Month = 1;
    uint8_t Day = 1;
    uint8_t Hour = 0;
    uint8_t Minute = 0;
    uint8_t Second = 0;
};

// The fields as they stand in the bits, even when they make no date.
DateTime UnpackTime(uint32_t packed);

struct PathParts {
    String255 Directory;  // up to and with the last "\" or ":"
    String255 Name;
    String255 Extension;  // from the name's last ".", with it
};

PathParts SplitPath(std::string_view path);

// drive: 0 the current drive, 1 A:, 2 B:, ... The full path of its current directory, with a
// final "\" only at the root. 0, or DosError::InvalidDrive for a drive that is not ready.
uint8_t GetCurrentDirectory(uint8_t drive, String255& directory);

// Whether DOS sees a host file as read-only. Root's bypass of permissions is not taken, so that a
// file marked read-only stays protected whoever runs the program.
bool HostFileReadOnly(int directoryDescriptor, const char* path, const struct stat& info);
