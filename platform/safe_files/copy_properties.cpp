/*
 * Moves a file's permission bits, group and access ACL onto a copy. The two readers differ only in
 * how they reach the file and share Take, while GiveCopyProperties applies the result and narrows
 * the mode if something was lost.
 */
#include "platform/safe_files/copy_properties.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr const char* AclAttribute = "system.posix_acl_access";

// From what stat gave and what reading the ACL gave (its size, or -1 with errno).
void Take(const struct stat& info, ssize_t aclSize, CopyProperties& properties) {
    // Setuid, setgid and sticky bits are dropped.
    properties.Mode = info.st_mode & 0777;
    properties.Group = info.st_gid;
    // errno must still be that of the attribute call. ENODATA and ENOTSUP mean there is no ACL;
    // another error, such as ERANGE for one over 2048 bytes, marks it unread.
    if (aclSize >= 0) properties.AclSize = static_cast<std::size_t>(aclSize);
    else properties.AclUnread = errno != ENODATA && errno != ENOTSUP;
}

}  // namespace

bool ReadCopyProperties(int descriptor, CopyProperties& properties) {
    properties = CopyProperties{};
    struct stat info {};
    if (fstat(descriptor, &info) != 0) return false;
    Take(info, fgetxattr(descriptor, AclAttribute, properties.Acl, sizeof properties.Acl), properties);
    return true;
}

bool ReadCopyPropertiesOf(const std::string& path, CopyProperties& properties) {
    properties = CopyProperties{};
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    Take(info, getxattr(path.c_str(), AclAttribute, properties.Acl, sizeof properties.Acl), properties);
    return true;
}

void GiveCopyProperties(const CopyProperties& properties, int descriptor) {
    bool groupKept = true;
    struct stat own {};
    if (properties.Group != static_cast<gid_t>(-1) && fstat(descriptor, &own) == 0 && own.st_gid != properties.Group)
        groupKept = fchown(descriptor, static_cast<uid_t>(-1), properties.Group) == 0;
    if (properties.AclUnread) groupKept = false;
    if (properties.AclSize > 0 && fsetxattr(descriptor, AclAttribute, properties.Acl, properties.AclSize, 0) != 0)
        groupKept = false;
    // With an ACL the group's bits are its mask: cleared, no named entry gives more either.
    fchmod(descriptor, properties.Mode & (groupKept ? 0777 : 0707));
}
