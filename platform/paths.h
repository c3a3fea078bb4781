// Folders of the system on Linux.
//
// On Windows the system spreads its files over the user's application-data
// folder, the registry and the kernel's object namespace. Here every such
// location derives from one root: when the environment variable
// KELTRANE_ROOT is set, all of them lie under it (tests give every case its
// own root); otherwise the XDG folders are used:
//
//   location          KELTRANE_ROOT set        otherwise
//   app data          $ROOT/appdata            $XDG_DATA_HOME or ~/.local/share
//   user hive folder  $ROOT/config             $XDG_CONFIG_HOME/keltrane or ~/.config/keltrane
//   machine hive      $ROOT/machine            /var/lib/keltrane (its user's config folder when
//                                              that cannot be created)
//   runtime           $XDG_RUNTIME_DIR/kt-<h>  $XDG_RUNTIME_DIR/keltrane
//                     or /dev/shm/kt-<uid>-<h> or /dev/shm/keltrane-<uid>
//
// The runtime folder holds pipes, shared maps and locks. It lies on
// memory-backed storage (the user's runtime folder, else /dev/shm; $TMPDIR
// or /tmp when neither can be written), so maps are never written back to a
// disk, and its path stays short whatever the root's: Unix-domain socket
// paths are limited to 107 bytes. <h>: 16 hex digits of a hash of the root
// folder's identity (device, inode, file handle): one per folder. A candidate whose path would be
// too long for sockets (a long XDG_RUNTIME_DIR) is passed over for the next.
// The folder is created with mode 0700 and used only when it is this user's
// and closed to others: named objects are private to the user (Windows
// gives them a null access list). The names on /dev/shm and /tmp can be
// known in advance by anyone: when such a folder was made first by another
// user (or is open to others), it is passed over for a folder of the same
// place whose last 16 hex digits are random, noted in the file
// "runtime-folder" of the user's config folder (0700), so that all the
// user's programs of the root find that one (passedOverRuntimeFolder() says
// so, for a program to log).
//
// All functions are thread-safe and read the environment on every call.
#pragma once

#include <string>
#include <string_view>

namespace platform::paths {

// KELTRANE_ROOT (a relative one made absolute), or "" when unset or empty.
std::string root();

// The Windows "application-data folder". The system's data folder is its
// "Keltrane" child (dataFolder()).
std::string appDataFolder();
std::string dataFolder();

// Folder of the per-user registry hive, and the hive file itself.
std::string userConfigFolder();
std::string userHiveFile();

// Folder of the per-machine registry hive, and the hive file itself.
std::string machineConfigFolder();
std::string machineHiveFile();

// The per-user runtime folder (created 0700 on first use). `sub` names a
// child folder ("pipe", "shm", "lock"), created 0700 as well. Returns "" when
// the folder cannot be created.
std::string runtimeFolder();
std::string runtimeFolder(std::string_view sub);
// Why the runtime folder cannot be used ("" when it can), for a program to
// say at its start; `folder` (may be null) receives its path (the one that
// was tried when there is none).
std::string checkRuntimeFolder(std::string *folder = nullptr);
// When the runtime folder of the known name was passed over because it is
// not a private folder of this user: the Error line that says so, naming
// the folder, its owner and the folder used instead. "" otherwise.
std::string passedOverRuntimeFolder();

// Folder of the running program, ending in '/' (platform/layout.h finds the
// system's other folders).
std::string programFolder();
// Full path of the running program.
std::string programPath();

// Creates `path` and its missing parents with `mode`. True when the folder
// exists afterwards. A folder of the root (KELTRANE_ROOT) is not made once
// the root is gone after this process found it (false, errno ENOENT): only
// a program that never saw its root makes it.
bool ensureFolder(const std::string &path, unsigned mode = 0700);

// Whether the root (KELTRANE_ROOT) is gone after this process found it in
// place: its programs then have nothing left to write to.
bool rootRemoved();
// Whether `path` lies in such a removed root: every maker of folders leaves
// it unmade.
bool inRemovedRoot(const std::string &path);

// Joins two path pieces with exactly one '/' between them.
std::string join(std::string_view a, std::string_view b);

// Turns a path stored the Windows way ("C:\\x\\y\\") into one for this
// system: backslashes become slashes; a leading drive letter is kept out.
std::string fromStored(std::string_view stored);

}  // namespace platform::paths
