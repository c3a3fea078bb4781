// The checks of a record's writes: every write of a record counts, and the
// record's status is its first failure, not its last write's.
#pragma once

#include <string_view>

#include "platform/registry.h"
#include "platform/store_check.h"

namespace config {

// The first failure among a record's writes: each write's status is given
// in turn (`f << key.writeDword(...)`); `status` stays Success only when
// every one succeeded, and otherwise names the first that failed.
struct FirstFailure {
  platform::registry::Status status = platform::registry::Status::Success;
  FirstFailure &operator<<(platform::registry::Status s) {
    if (status == platform::registry::Status::Success) status = s;
    return *this;
  }
};

// Writes the text, or deletes the value when it is empty (a value that was
// not there is no failure).
inline platform::registry::Status WriteTextOrDeleteChecked(const platform::registry::Key &key, std::string_view name,
                                                           std::string_view text) {
  if (!text.empty()) return key.writeString(name, text);
  const platform::registry::Status s = key.deleteValue(name);
  return s == platform::registry::Status::NotFound ? platform::registry::Status::Success : s;
}

}  // namespace config
