// What a copy of a file takes from it (a backup, a copy of unsaved work): its mode, never wider,
// its group and its ACL. A copy is never open to more people than the file: when its group or
// its ACL cannot be given, the group's bits are cleared. Plain memory, so that a crash handler can
// give what was read before.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

struct CopyProperties {
    mode_t Mode = 0600;
    gid_t Group = static_cast<gid_t>(-1);  // -1: the group the copy gets where it is made
    bool AclUnread = false;                // the file has an ACL that could not be read
    std::size_t AclSize = 0;               // 0: no ACL
    char Acl[2048] = {};                   // the ACL as its extended attribute holds it
};

// The properties of the open file; false when they cannot be read.
bool ReadCopyProperties(int descriptor, CopyProperties& properties);
// The same of the file at path, through symbolic links.
bool ReadCopyPropertiesOf(const std::string& path, CopyProperties& properties);
// Given to the copy open as descriptor: the group, the ACL, then the mode. Async-signal-safe.
void GiveCopyProperties(const CopyProperties& properties, int descriptor);
