// Every file mld writes: an existing OUT that is not of the command's kind is kept unless forced;
// the new content goes to a temporary beside OUT (beside a symlink's target, and the link stays)
// and replaces OUT only when complete, keeping its owner, group, mode and attributes. An OUT with
// other names, or one whose properties a new file cannot keep, is written in place after its old
// content has been kept whole in a synced backup, which a failed write puts back.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "mld/mld_input.h"
#include "mld/mld_result.h"
#include "platform/safe_files/safe_write.h"

// Whether the start of an existing file (up to the bytes the test asks for, LargestInputBytes
// unless told; whole tells whether that is all of it) is a file of the command's own kind, which
// it may replace.
using OwnKindTest = std::function<bool(std::string_view start, bool whole)>;

struct OutputFile {
    std::string Name;        // as given, for messages
    std::string Target;      // links followed
    int Descriptor = -1;     // what to write to
    NewFile Created;         // the temporary, when not in place
    std::string BackupPath;  // in place: the old content
};

// Ready to write OUT, or why not (naming it). inputPath, when given, is never written over;
// kindBytes: how much of an existing OUT the kind test reads.
MldResult<OutputFile> OpenOutputFile(const std::string& name, bool force, const OwnKindTest& ownKind,
                                     const std::string& inputPath = "", std::size_t kindBytes = LargestInputBytes);
// Puts what was written into place; after a write that failed (writeError, its errno; 0 when all
// was written) or a failure here, OUT is left as it was, or the message says where its old content is.
MldResult<bool> FinishOutputFile(OutputFile& file, int writeError);
// The whole of bytes as OUT.
MldResult<bool> WriteOutputFile(const std::string& name, std::string_view bytes, bool force, const OwnKindTest& ownKind,
                                const std::string& inputPath = "");

// A new file under the first free name that nameFor(0), nameFor(1), ... gives (at most tries),
// never replacing one nor taking the name of one that differs only in case; the path written, or
// the failure.
MldResult<std::string> WriteNewFile(const std::function<std::string(int number)>& nameFor, int tries,
                                    std::string_view bytes);
