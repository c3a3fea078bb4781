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

#include <functional>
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

// What a program left out for its rights: a library it did not load, or a
// Qt plug-in folder it did not search. The person who started the program
// must learn of it where they look: the standard error says it at once, and
// a program with a window shows it there (setRefusalHandler).
struct Refusal {
  enum class Kind { Library, PlugInFolder };
  Kind Type = Kind::Library;
  std::string What;       // the library's path; the folder (or "NAME=value")
  std::string Why;        // libraryRefusal's reason; "" for a folder named by the user
  bool Elevated = false;  // capabilities held (else a raw socket opened through one)
};
// What a person reads of `refusal`, one row a line ("\n" between two), each
// short enough to read whole in a status bar's row at 1024 pixels for a path
// of usual length: what was left out and why, what it means, what to do:
//   "Library <path> not loaded: <why>."
//   "Its objects are not made while this program holds a raw socket opened
//    through its capability." (or "... holds capabilities (setcap).")
//   "Register it from a folder only root can write, or setcap only a program
//    root owns in a tree only root can write."
// and for a plug-in folder:
//   "Qt plug-ins not loaded from <folder>: <why>." (or "...: a folder this
//    user names.")
//   "Qt searches only folders only root can write while this program holds
//    a raw socket opened through its capability."
//   "Put the plug-ins in a folder only root can write, or setcap only a
//    program root owns in a tree only root can write."
std::string refusalText(const Refusal &refusal);
// Notes `refusal`, once per kind and What: false when it was noted before.
// A new one goes to the handler, when one is set. Any thread.
bool noteRefusal(const Refusal &refusal);
// Sets the handler (null: none) and hands it every refusal noted so far, in
// order; later ones follow as they are noted, on the thread that notes them.
void setRefusalHandler(std::function<void(const Refusal &)> handler);

}  // namespace platform::privileges
