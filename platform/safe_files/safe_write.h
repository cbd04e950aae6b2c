// Files written on the real machine so that no name ever holds a partial file and a replaced file
// keeps what it is. A new file is written under a temporary name beside its target (the target's
// name cut to fit, then a mark and six characters), locked until it has its name, synced, and put
// into place only when complete: linked, so that a name taken meanwhile is never replaced, or
// renamed over the file it replaces. A file whose properties a new file cannot keep is rewritten in
// place, after its old content has been kept whole in a synced backup that the caller names.
#pragma once

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "platform/safe_files/copy_properties.h"

struct NewFile {
    int Descriptor = -1;  // open for writing, mode 0600 until properties are given
    std::string TemporaryPath;
    std::string TargetPath;
};

// The mark between a target's name and the six characters of its temporaries. The sweep takes
// only temporaries of this mark; a writer whose temporaries must outlive a kill for its own
// finding (a recording) gives a mark of its own, which must not end in this one.
constexpr std::string_view SweptMark = ".~";

// The start of every temporary name beside target: its path cut to fit, then the mark.
std::string TemporaryPrefix(const std::string& target, std::string_view mark = SweptMark);
// Opens the temporary beside target, locked. 0, or the errno of the failure.
int OpenNewFile(const std::string& target, NewFile& file, std::string_view mark = SweptMark);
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

// The file a name really stands for: through symbolic links, so that a write replaces what a link
// points to and the link stays a link, also when that does not exist yet. A loop of links gives up
// and gives the name.
std::string FollowLinks(const std::string& path);

// Removes what killed writes left beside target: its own temporaries that no writer holds.
void RemoveStaleTemporaries(const std::string& target);
// The temporaries of mark in directory that no writer holds, by path in name order: what killed
// writers of that mark left.
std::vector<std::string> AbandonedTemporaries(const std::string& directory, std::string_view mark);

// Called between two parts of a long copy, to let the program attend to what has come meanwhile.
using BetweenParts = void (*)();

// The whole of the bytes written, through interrupted and partial writes. 0, or the errno.
// Async-signal-safe.
int WriteAll(int descriptor, const void* bytes, std::size_t size);
// What is left to read of from, appended to to, a part at a time. 0, or the errno.
int CopyContents(int from, int to, BetweenParts between = nullptr);
// Writes a new file under a free name with from's remaining content (copy: the name; it never
// replaces a file), of model's mode and group with from's ACL, as a copy gets them. 0, or the
// errno (EEXIST when the name is taken).
int CopyToNewFile(int from, const struct stat& model, const std::string& copy, BetweenParts between = nullptr);
// Rewrites the open file descriptor with the content of the file at backupPath: what a failed write
// in place puts back. 0, or the errno.
int RestoreFromBackup(const std::string& backupPath, int descriptor);
