// Drives and DOS names over the host's file system. Drive C: is the start directory; other letters
// come from MELODIUM_DRIVES ("D=/path;E=/other") and are not ready otherwise. Every host name is
// seen through an 8.3 DOS name: its own, upper-cased, when it fits, otherwise an alias BASENA~N.EXT.
// Every file operation and directory search resolves its names here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/name_table.h"
#include "text/short_string.h"

struct DosDrive {
    char Letter = 'C';
    std::string HostRoot;                       // empty: the drive is not ready
    std::vector<std::string> CurrentDirectory;  // DOS names of the directories below the root
};

// One host directory seen from DOS: every host name with its DOS name, in host-name order, found by
// its DOS name (a name left without one has blank fields and is out of sight).
using DirectoryNames = NameTable;

struct ResolvedDirectory {
    uint8_t Error = 0;  // 0, or the DosError: PathNotFound, AccessDenied, InvalidDrive
    std::string HostPath;
    std::string ParentHostPath;  // empty at a drive's root
    std::shared_ptr<const DirectoryNames> Names;
};

struct ResolvedName {
    std::string HostPath;
    uint8_t Error = 0;  // 0, or the DosError: FileNotFound, PathNotFound, AccessDenied
};

void ResetDosNames();  // machine start: drives from the configuration and MELODIUM_DRIVES
// Drops the tables of directories kept for the next look (as a large listing closes) and gives the
// memory freed back to the system; the names given out stay.
void ForgetDirectoryTables();

// number: 0 the current drive, 1 A:, 2 B:, ...; nullptr for a drive that is not ready.
const DosDrive* DriveByNumber(uint8_t number);

// A directory path (drive optional, "\" or "/" between names, "." and ".."); empty means the
// current directory of the current drive.
ResolvedDirectory ResolveDirectory(std::string_view dosDirectory);
// For opening an existing file.
ResolvedName ResolveExistingFile(std::string_view dosName);
// For creating a file: the host file the name stands for, or a new one named by the DOS name.
ResolvedName ResolveNewFile(std::string_view dosName);

// A character that a DOS name may hold, upper case; separators, the drive's colon and the dot
// between name and extension are not name characters.
bool DosNameCharacter(char c);
// The path with each of its names as DOS stores it: upper case, cut to 8 and 3 characters
// ("verylongname.mldx" becomes "VERYLONG.MLD").
ShortString<255> DosPathAsStored(std::string_view path);
// Where the name begins in a path: after its last separator or the drive's colon.
std::size_t DosNameStart(std::string_view path);
// The fields of a DOS name as DOS parses it: upper-cased, name and extension cut to 8 and 3.
// With wildcards, "*" fills the rest of its field with "?". False for a name DOS cannot have.
bool DosNameFields(std::string_view name, bool wildcards, DosFields& fields);
// "NAME.EXT", or "NAME" without an extension.
ShortString<12> DosNameText(const DosFields& fields);
