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
// have been made by that folder's owner) when it is the user's or root's
// (another user's link in a sticky folder is refused); the last `own` names of the path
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

#include <cstddef>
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

// The number of names of the folder `path` at and below `base` that are the
// program's own ("/d/Keltrane/Logs" below "/d" is 2): the `own` of openFolder
// for a folder the program makes in its data folder. 1 when `path` is not
// below `base` (the folder itself is then its own).
unsigned ownNamesBelow(const std::string &path, const std::string &base);

// Opens the file `path` (absolute) for writing, `flags` adding O_APPEND,
// O_TRUNC, O_CREAT as wanted: its folder is made (0700) where missing and
// opened by the walk above with its last `own` names the program's own, and
// the file is opened from the held folder without following a link
// (O_NOFOLLOW), created with `mode`. It must be a regular file of the user
// or root that nobody else may write. -1 with `why` when refused (errno
// EACCES then, or the failing call's).
int openFileForWriting(const std::string &path, unsigned own, int flags, unsigned mode, std::string &why);

// Opens the folder `path` of the program's data folder
// (platform/paths.h: appDataFolder()) by the walk, its names below the
// application-data folder the program's own (ownNamesBelow), making it
// (0700) where missing. -1 with `why` when refused.
int openDataFolder(const std::string &path, std::string &why);
// Why the program's data folder (platform/paths.h: dataFolder()) may not be
// used, "" when it may: opened (made 0700 where missing) by the walk, its
// "Keltrane" folder the program's own. Every program checks it at its start:
// inside a folder of its own that nobody else may write, no one else can put
// a link or a file, so what the program opens there by name is its own.
std::string dataFolderRefusal();

// openFileForWriting for a file of the program's data folder.
int openDataFileForWriting(const std::string &path, int flags, unsigned mode, std::string &why);

// Reads the whole file `path` (absolute) through the walk: every folder on
// the way the user's or root's and written by nobody else unless sticky,
// the file a regular one of the user or root that nobody else may write,
// reached without a link that leaves its folder. For what the program runs
// (scripts): a file another user could have written or put there is
// refused, with `why`. At most `maxBytes` are read.
bool readFile(const std::string &path, std::string &bytes, std::string &why, size_t maxBytes = 64u << 20);

// "/proc/self/fd/N": the name under which the file behind descriptor `fd`
// itself is loaded or run.
std::string descriptorPath(int fd);

}  // namespace platform::held
