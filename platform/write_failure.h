// Why a file could not be written, in words a person acts on: the cause
// (no space, no right, a read-only disk, the folder gone) from the error
// number of the failed call, and what frees the way.
#pragma once

#include <string>

namespace platform {

// "there is no space left on the disk of <folder>", "this user may not write
// in <folder>", "the folder <folder> is gone", ...: the cause of `error`
// (an errno value) for a file of `folder`.
std::string writeFailureCause(int error, const std::string &folder);
// What a person does about `error`: "free space on that disk", "get the
// right to write there", ... (a clause, lower case, no full stop).
std::string writeFailureFix(int error);

}  // namespace platform
