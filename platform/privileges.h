// The process's own rights beyond its user's: Linux capabilities.
//
// Windows grants a program raw sockets by the user's group; here the one
// program that needs a right is the ICMP helper (KeltraneIcmp, given
// CAP_NET_RAW by "setcap cap_net_raw+ep"), which loads nothing and keeps no
// right past its start. A program given a capability all the same runs for
// a user who may have written what it would load: the console drops every
// capability first (dropAll), and while a program holds one, libraries that
// a registration names are loaded only from places the user cannot write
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

// Why the library at `path` may not be loaded while the process is elevated
// ("" when it may): the path is not absolute, or the file or one of the
// folders that lead to it (along the path as written and as resolved) is
// not root's or can be written by anyone but root.
std::string libraryRefusal(const std::string &path);

// A library a program did not load: for its rights (libraryRefusal), or
// because another user could change or replace it (the folder walk refused
// it, platform/held_folder.h; for every user, root included). The person
// who started the program must learn of it where they look: the standard
// error says it at once, and a service says it in the daily log
// (setRefusalHandler).
struct Refusal {
  std::string What;        // the library's path
  std::string Why;         // the reason: libraryRefusal's or the walk's
  bool ForRights = false;  // refused for the capabilities the program holds
};
// What a person reads of `refusal`, one row a line ("\n" between two):
// what was left out and why, what it means, what to do. For its rights:
//   "Library <path> not loaded: <why>."
//   "Its objects are not made while this program holds capabilities (setcap)."
//   "Register it from a folder only root can write, or setcap only a program
//    root owns in a tree only root can write."
// Else:
//   "Library <path> not loaded: <why>."
//   "Its objects are not made: another user could change what this program
//    (user U) would run."
//   "Put the library in a folder that only root or user U owns and can write,
//    reached without another user's folder or link, and register it from
//    there again (ktregsvr <library>)."
std::string refusalText(const Refusal &refusal);
// Notes `refusal`, once per library: false when it was noted before.
// A new one goes to the handler, when one is set. Any thread.
bool noteRefusal(const Refusal &refusal);
// Sets the handler (null: none) and hands it every refusal noted so far, in
// order; later ones follow as they are noted, on the thread that notes them.
void setRefusalHandler(std::function<void(const Refusal &)> handler);

}  // namespace platform::privileges
