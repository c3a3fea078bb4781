// The check a program makes of the user store before it reads or writes it,
// and the words it says when the store cannot be read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::registry {

// A user store that cannot be read: its file and what is wrong with it, in
// words ("file is not a database", "the file is empty").
struct UnreadableStore {
  std::string file;
  std::string reason;
};

// What the person can do about it; every refusal ends with it.
inline constexpr char kUnreadableStoreAdvice[] =
    "Restore a copy of the file, or move it aside to start afresh with an empty store.";

// checkHive on the user hive: nothing when the store is sound (a missing one
// is made), else the file and the reason. The file is left as it is.
std::optional<UnreadableStore> checkUserStore();

// The one line a program says (stderr, the daily log): "<program>: cannot
// read the store <file> (<reason>), <outcome>. <advice>" (no line feed).
std::string unreadableStoreLine(std::string_view program, std::string_view outcome, const UnreadableStore &store);

// The text of the box a program with a display shows: `who` cannot read its
// store, the file and the reason on lines of their own, `outcome` and the
// advice.
std::string unreadableStoreBoxText(std::string_view who, std::string_view outcome, const UnreadableStore &store);

// checkUserStore and unreadableStoreLine in one: empty when the store is
// sound.
std::string unreadableUserStore(std::string_view program, std::string_view outcome);

}  // namespace platform::registry
