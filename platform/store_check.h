// The check a program makes of the user store before it reads or writes it,
// and the words it says when the store cannot be read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <cstddef>
#include <functional>

#include "platform/registry.h"

namespace platform::registry {

// Why a hive file cannot be used, as a person can act on it.
enum class StoreCause {
  None,
  Damaged,   // SQLite finds the file cut, garbled or empty
  Foreign,   // a sound SQLite file that holds other tables or columns
  ReadOnly,  // the file or its folder cannot be written (rights, a read-only mount)
  Full,      // no space left on the disk (or the user's quota)
  Locked,    // another program holds the file locked
  Other,     // any other failure of the system
};

// The cause of a failure from its SQLite result code and the system's errno
// (either may be 0).
StoreCause causeOf(int sqliteCode, int sysErrno);

// checkHive with the cause: an existing file is first opened read-only and
// its tables and columns compared with the store's (a file without any table
// is a new store), and checked page by page; a file that is not a store of
// ours or is damaged is refused and left byte for byte as it was, with no
// -wal or -shm file left beside it. Only then is it opened for writing (a
// missing one is made). Success, or IoFailed with the reason in `why` and
// its cause in `cause` (not written to stderr: the caller says it).
Status checkHive(Hive hive, std::string &why, StoreCause &cause);

// What a failed write tells the handler below.
struct WriteFailure {
  std::string file;
  std::string reason;  // SQLite's or the system's words ("database or disk is full")
  StoreCause cause = StoreCause::Other;
};

// Called on the writing thread after every failed write of a value or key
// made outside a Transaction (a Transaction's owner hears of its failure
// from commit()). Nothing is kept: a write that failed is not stored. Empty:
// none.
void setWriteFailureHandler(std::function<void(const WriteFailure &)> handler);

// The cause of this thread's last failure (see lastFailure()).
StoreCause lastFailureCause();

// After this thread's outermost Transaction committed: false when it was
// begun AtFirstWrite and wrote nothing (nothing was stored because nothing
// was asked), else true.
bool lastCommitWrote();

// A user store that cannot be used: its file, what is wrong with it in words
// ("file is not a database", "the file is empty", "Read-only file system")
// and the cause, which says what the person can do.
struct UnreadableStore {
  std::string file;
  std::string reason;
  StoreCause cause = StoreCause::Damaged;
};

// What the person can do about a damaged file; only that refusal ends with it.
inline constexpr char kUnreadableStoreAdvice[] =
    "Restore a copy of the file, or move it aside to start afresh with an empty store.";

// What the person can do, for each cause; `folder` is the store's folder.
std::string storeAdvice(StoreCause cause, std::string_view folder);
// What could not be done with it: "read" (a damaged file), "write" (a
// read-only folder, a full disk) or "use".
const char *storeVerb(StoreCause cause);

// checkHive on the user hive: nothing when the store is sound (a missing one
// is made), else the file, the reason and the cause. The file is left as it
// is.
std::optional<UnreadableStore> checkUserStore();

// A sound store that cannot take writes now (its disk is full, its folder
// cannot be written): it can be read, so a program starts on it, but says
// so at once. Nothing when writes can be made. Only the folder is looked at:
// the store is not written.
std::optional<UnreadableStore> unwritableUserStore();

// "The store <file> cannot be written (<reason>): <what follows>. Free some
// space on the disk that holds <folder>, and changes are saved again." (or
// the right to write the folder, for a read-only one).
std::string unwritableStoreText(const UnreadableStore &store, std::string_view follows);

// The one line a program says (stderr, the daily log): "<program>: cannot
// read the store <file> (<reason>), <outcome>. <advice>" (no line feed;
// "write" or "use" for the causes that are no damage, see storeVerb).
std::string unreadableStoreLine(std::string_view program, std::string_view outcome, const UnreadableStore &store);

// The text of the box a program with a display shows: `who` cannot read its
// store, the file and the reason on lines of their own, `outcome` and the
// advice.
std::string unreadableStoreBoxText(std::string_view who, std::string_view outcome, const UnreadableStore &store);

// checkUserStore and unreadableStoreLine in one: empty when the store is
// sound.
std::string unreadableUserStore(std::string_view program, std::string_view outcome);

}  // namespace platform::registry
