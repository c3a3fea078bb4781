// Runs a system program (systemctl) and waits for it.
#pragma once

#include <string>
#include <vector>

namespace quorvix {

// Runs `argv` (found on PATH) with its standard input on /dev/null, waits
// for it and returns its exit status; -1 when it could not be started or did
// not exit normally. Its standard output goes to `output` when given (at
// most 64 KiB are kept), else to /dev/null; its error stream to /dev/null.
int runProgram(const std::vector<std::string> &argv, std::string *output = nullptr);

}  // namespace quorvix
