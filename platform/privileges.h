// The process's own rights beyond its user's: Linux capabilities.
//
// Windows grants a program raw sockets by the user's group; here a program
// gets CAP_NET_RAW from a file capability ("setcap cap_net_raw+ep"), so any
// user who runs it holds the right while it runs. A program that holds a
// capability must not run code that the user chose: it opens what needs the
// right first and then drops every capability (dropAll), and while it still
// holds one, or a raw socket opened through one, libraries that a
// registration names are loaded only from places the user cannot write
// (libraryRefusal).
//
// Threads: dropAll changes the calling thread's capability sets; call it
// before the program starts a thread. The rest reads only.
#pragma once

#include <string>

namespace platform::privileges {

// True when the process holds a capability (effective or permitted) and its
// real user is not root, so that its rights exceed the user's.
bool elevated();

// Clears the effective, permitted, inheritable and ambient capability sets
// of the calling thread and keeps capabilities from coming back on a change
// of user. True when no capability is left.
bool dropAll();

// The capability sets of process `pid` ("self" for this one) as
// /proc/<pid>/status shows them: the hexadecimal CapEff and CapPrm texts;
// false when they cannot be read.
bool readCapabilities(const std::string &pid, std::string &effective, std::string &permitted);

// A raw socket that the process opened through a capability (its real user
// is not root) and still holds: the right stays in the socket after every
// capability is dropped, so the library rule below holds while one is open.
// noteCapabilitySocket(true) when such a socket opens, (false) when it
// closes; holdsCapabilitySocket() while any is open.
void noteCapabilitySocket(bool opened);
bool holdsCapabilitySocket();

// Why the library at `path` may not be loaded while the process is elevated
// ("" when it may): the path is not absolute, or the file or one of the
// folders that lead to it (along the path as written and as resolved) is
// not root's or can be written by anyone but root.
std::string libraryRefusal(const std::string &path);

}  // namespace platform::privileges
