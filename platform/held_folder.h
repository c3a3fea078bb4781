// Folders a program runs or loads from, opened so that what was checked is
// what is used.
//
// A folder is opened by walking its path from "/" one name at a time, each
// name opened from the descriptor of the folder before it without following
// a link at that place. Every folder on the way is checked as it is opened
// (on the open descriptor, not on the name): it must belong to the
// program's user or to root, and nobody else may write it, so that no other
// user can move or swap anything along the path. A folder that others may
// write is still taken on the way when its sticky bit is set (as /tmp): then
// nobody but an entry's owner (or the folder's, or root) may rename or
// remove that entry, and the next folder on the path is checked to be ours.
// A link on the way is followed from the folder that holds it (it can only
// have been made by that folder's owner); the last `own` names of the path
// are the program's own folders: they must be real folders (no link) that
// nobody else may write, sticky or not.
//
// The caller keeps the descriptor and opens files from it (openFileIn), so a
// swap of any folder after the check changes nothing: the file used is the
// one in the folder checked. A run started there takes the folder as its
// working folder by descriptor (posix_spawn_file_actions_addfchdir_np), a
// library is loaded through /proc/self/fd/N.
//
// Threads: stateless; any thread.
#pragma once

#include <string>

namespace platform::held {

// Opens the folder `path` (absolute) by the walk above for the effective
// user: an O_PATH descriptor (close-on-exec), or -1 with `why` saying which
// folder was refused and why ("<folder> is a link", "<folder> belongs to
// user N, not to this program's user (M) or root", "<folder> can be written
// by other users (mode 0777)", "<folder> cannot be read (errno N)", "<folder>
// is not a folder").
int openFolder(const std::string &path, unsigned own, std::string &why);

// Opens `name`, a folder in the held folder `parent` (shown as
// `parentShown`), as one of the program's own folders: no link, the user's or
// root's, written by nobody else. -1 with `why` when refused.
int openOwnFolder(int parent, const std::string &parentShown, const std::string &name, std::string &why);

// Opens the file `name` of the held folder `folder` (shown as `shown`) for
// reading: a regular file, the user's or root's, written by nobody else. A
// link is followed only while it stays inside the folder (openat2's
// RESOLVE_BENEATH where the kernel has it, else no link at all). -1 with
// `why` ("<file> is a link that leaves <folder>", "<file> is not a file",
// ...) when refused.
int openFileIn(int folder, const std::string &shown, const std::string &name, std::string &why);

// "/proc/self/fd/N": the name under which the file behind descriptor `fd`
// itself is loaded or run.
std::string descriptorPath(int fd);

}  // namespace platform::held
