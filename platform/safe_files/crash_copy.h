// A copy of unsaved work written from a crash signal's handler: its places, names and properties
// worked out beforehand in plain memory, then written with async-signal-safe calls only.
#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/safe_files/copy_properties.h"

constexpr int CrashCopyNames = 10;

// One directory a crash copy may go to.
struct CrashCopyPlace {
    char Directory[PATH_MAX] = {};  // a state directory, made only when a crash needs it; empty: none
    char Temporary[PATH_MAX] = {};  // empty: the place is not used
    char Names[CrashCopyNames][PATH_MAX] = {};  // tried in order, the first free one taken
};

// The place for a copy written first to temporary, then named by the first free of names (at most
// CrashCopyNames); directory is made when missing, unless empty. Left unused when a path is too
// long.
void PrepareCrashCopyPlace(CrashCopyPlace& place, const std::string& directory, const std::string& temporary,
                           const std::vector<std::string>& names);

// Writes the copy at the first of the places that takes it: its temporary created and locked (so no
// sweep takes it), given the properties, filled by write (false when that failed), synced, closed
// and linked under the first free name, never over a file. The name it has, or nullptr.
const char* WriteCrashCopy(const CrashCopyPlace* places, std::size_t count, const CopyProperties& properties,
                           bool (*write)(int descriptor));
