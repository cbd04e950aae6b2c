// The mark of a write in place under way: a small file in the state directory naming the file,
// the backup that holds its old content, and the size and digest of what is written, so that the
// next reader of the file can tell a write that a kill cut short from one that finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct InPlaceWrite {
    std::string Backup;       // the backup's host path
    std::string BackupShown;  // the backup as the program names it
    uint64_t Size = 0;        // of what is written
    uint64_t Digest = 0;      // of what is written, as ContentDigest makes it
};

// A digest of bytes (FNV-1a), added to part by part from ContentDigestStart.
constexpr uint64_t ContentDigestStart = 14695981039346656037ull;
uint64_t ContentDigest(uint64_t digest, const void* bytes, std::size_t size);

// Before the write in place of the file at target, after its backup: the mark, synced. Its path,
// empty when none could be written.
std::string MarkInPlaceWrite(const std::string& target, const InPlaceWrite& write);
// After the write finished, or the old content was put back.
void ClearInPlaceMark(const std::string& mark);
// Whether a write in place of the file at target did not finish: it was marked and the file is not
// what was written. found: the mark's record. A mark of a write that finished is removed, and so
// is one whose backup is gone.
bool UnfinishedInPlaceWrite(const std::string& target, InPlaceWrite& found);
