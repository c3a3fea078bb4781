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
#include <string_view>

namespace platform::held {

// Opens the folder `path` (absolute) by the walk above for the effective
// user: an O_PATH descriptor (close-on-exec), or -1 with `why` saying which
// folder was refused, why, and what to do about it: "<folder> is a link:
// remove the link (rm <folder>) and let the program make the folder",
// "<folder> belongs to user N, not to this program's user (M) or root: give
// it to this program's user (chown M <folder>)", "<folder> can be written by
// other users (mode 0777): take their right to write it away (chmod go-w
// <folder>)", "\"<path>\" is not an absolute path: give the absolute path of
// the folder", "<folder> is not a folder: move it away and let the program
// make the folder", "<folder> cannot be read (errno N)".
int openFolder(const std::string &path, unsigned own, std::string &why);

// openFolder, making the folder (with `mode`, and each missing one on the
// way) first when it is missing: each made by mkdirat from its held parent,
// so no link in its place is followed, and checked by the walk after.
int openFolderMaking(const std::string &path, unsigned own, unsigned mode, std::string &why);

// Opens (or makes, with O_CREAT in `flags`) the file `name` of the held
// folder `folder` (shown as `shown`) with `flags`: never through a link,
// a regular file of the user or root that nobody else may write. -1 with
// `why` when refused (errno EACCES then, or the failing call's).
int openFileMadeIn(int folder, const std::string &shown, const std::string &name, int flags, unsigned mode,
                   std::string &why);

// Why the entry `name` of the held folder `folder` may not be used as one
// of the program's files, "" when it may: checked without opening it (a
// file whose locks other connections hold is not to be opened and closed).
// A missing entry is refused too ("cannot be read (errno 2)"), `missing` set.
std::string entryRefusal(int folder, const std::string &shown, const std::string &name, bool &missing);

// Opens `name`, a folder in the held folder `parent` (shown as
// `parentShown`), as one of the program's own folders: no link, the user's or
// root's, written by nobody else. -1 with `why` when refused.
int openOwnFolder(int parent, const std::string &parentShown, const std::string &name, std::string &why);

// Opens the folder `path` (absolute) as one of the program's own, making it
// (with `mode`) when missing: its parent opened by the walk above (with no
// names of its own), `path` made there by mkdirat (`made` says whether it
// was made now) and then opened by the walk as its own. -1 with `why` when
// refused: `parentRefused` tells whether the folders above it were refused,
// or it itself (there and not the program's own).
int openOwnFolderMaking(const std::string &path, unsigned mode, bool &made, bool &parentRefused, std::string &why);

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

// Opens (or makes, with O_CREAT in `flags`) the file `path` (absolute) that
// the program keeps in one of its own folders: when the folder is, or lies
// in, a folder this process opened by the walk above as its own (the data
// folder at each program's start, the runtime folder, a folder made by
// openFolderMaking), nobody else can have put a link or a file on the way
// since, and the file is opened by its path without following a link in its
// own place (the common case: one openat, as many files a second as a
// store needs). Else its folder is opened by the walk first, its last name
// its own (openFileForWriting's check, without making it). The file must be
// a regular one of the user or root that nobody else may write. -1 with
// `why` when refused (errno EACCES then, or the failing call's: ENOENT for a
// file or folder that is not there).
int openKeptFile(const std::string &path, int flags, unsigned mode, std::string &why);

// Binds the socket `fd` (AF_UNIX) to the name `path` (absolute): its folder
// opened by the walk, its last name its own, and the socket made in the
// folder held (through its /proc/self/fd name), so no link or folder another
// user could change is followed. False with `why` (errno set) when refused
// or the bind fails.
bool bindSocket(int fd, const std::string &path, std::string &why);

// Reads the whole file `path` (absolute) through the walk: every folder on
// the way the user's or root's and written by nobody else unless sticky,
// the file a regular one of the user or root that nobody else may write,
// reached without a link that leaves its folder. For what the program runs
// (scripts): a file another user could have written or put there is
// refused, with `why`. At most `maxBytes` are read.
bool readFile(const std::string &path, std::string &bytes, std::string &why, size_t maxBytes = 64u << 20);

// Appends `bytes`, one or more lines each ended by a line feed, to the file
// `fd` (open for appending) in one write, as far as whole lines go: where
// the disk takes only a part (full, a quota), the part of a line it took is
// cut off again (when nobody else appended meanwhile), so the file ends with
// a whole line and no fragment stays. The count of whole lines' bytes
// written (all of `bytes` when it went whole, a last line without a line
// feed included); errno says why when fewer.
size_t appendWholeLines(int fd, std::string_view bytes);

// Opens the file `path` (absolute) for reading through the walk, checked
// as readFile checks it: for what the program loads (a library, through
// descriptorPath) or runs. -1 with `why` when refused.
int openFileForReading(const std::string &path, std::string &why);

// "/proc/self/fd/N": the name under which the file behind descriptor `fd`
// itself is loaded or run.
std::string descriptorPath(int fd);

}  // namespace platform::held
