// The running process and starting others.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::process {

// The user name of the process (the Windows user name in the names of the
// system's named objects): the passwd entry of the effective uid, or the uid
// in decimal when there is none. At most 256 characters.
std::string userName();

// Starts `program` with `args` as a detached process: its own session, its
// standard streams on /dev/null, no wait for it. Returns the child's pid, or
// -1 when it could not be started (the program missing or not executable).
// Does not block beyond the fork.
pid_t startDetached(const std::string &program, const std::vector<std::string> &args = {});

// Raises the open-file soft limit to the hard limit, so a program with
// many connections, stores and sockets is held back only by what the
// administrator set. The soft limit in force afterwards.
unsigned long raiseOpenFileLimit();

// True while a process with `pid` exists (zombies count as gone when they are
// our own children: they are reaped here).
bool isAlive(pid_t pid);

}  // namespace platform::process
