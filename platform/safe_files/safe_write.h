// Files written on the real machine so that no name ever holds a partial file and a replaced file
// keeps what it is. A new file is written under a temporary name beside its target (the target's
// name cut to fit, then ".~" and six characters), synced, and put into place only when complete:
// linked, so that a name taken meanwhile is never replaced, or renamed over the file it replaces.
// A file whose properties a new file cannot keep is rewritten in place, after its old content has
// been kept whole in a synced backup that the caller names.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

struct NewFile {
    int Descriptor = -1;  // open for writing, mode 0600 until properties are given
    std::string TemporaryPath;
    std::string TargetPath;
};

// The start of every temporary name beside target: its path cut to fit, then ".~".
std::string TemporaryPrefix(const std::string& target);
// Opens the temporary beside target. 0, or the errno of the failure.
int OpenNewFile(const std::string& target, NewFile& file);
// Syncs and closes the file, then puts it into place: over the target when replace, else only when
// the name is free (EEXIST otherwise). The temporary is gone afterwards. 0, or the errno.
int FinishNewFile(NewFile& file, bool replace);
// Closes and removes the temporary: nothing of it is left.
void AbandonNewFile(NewFile& file);

// Owner, group, mode, extended attributes and ACL (an extended attribute) of the file at modelPath
// given to descriptor. False when any of them could not be given.
bool CopyFileProperties(const std::string& modelPath, const struct stat& model, int descriptor);
// The mode a new file gets from the umask: 0666 less its bits.
mode_t NewFileMode();
// Whether a new file (descriptor) can take the place of the file at target, whose stat is old: it
// has no other names and takes its owner, group, mode and attributes. False: write it in place.
bool TakesThePlaceOf(const std::string& target, const struct stat& old, int descriptor);
// For a copy of a file (a backup, a copy of unsaved work): its mode, never wider than mode, and its
// group where that is allowed.
void GiveCopyProperties(const struct stat& model, int descriptor);

// The file a name really stands for: through symbolic links, so that a write replaces what a link
// points to and the link stays a link, also when that does not exist yet. A loop of links gives up
// and gives the name.
std::string FollowLinks(const std::string& path);

// Removes what killed writes left beside target: its own temporaries that no writer holds.
void RemoveStaleTemporaries(const std::string& target);

// The whole of the bytes written, through interrupted and partial writes. 0, or the errno.
int WriteAll(int descriptor, const void* bytes, std::size_t size);
// What is left to read of from, appended to to. 0, or the errno.
int CopyContents(int from, int to);
// Writes a new file under a free name with from's remaining content (copy: the name; it never
// replaces a file). 0, or the errno (EEXIST when the name is taken).
int CopyToNewFile(int from, const struct stat& model, const std::string& copy);
// Rewrites the open file descriptor with the content of the file at backupPath: what a failed write
// in place puts back. 0, or the errno.
int RestoreFromBackup(const std::string& backupPath, int descriptor);
