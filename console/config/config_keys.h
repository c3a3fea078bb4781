// The key table of the monitoring definition, the naming of its indexed
// values and the small key wrappers every store routine uses.
//
// All keys live in the per-user hive (platform::registry::Hive::User, the
// Windows HKEY_CURRENT_USER). Key paths end in a backslash as every program of
// the system spells them; the registry layer ignores it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace config {

// The fixed key table. Every program that reads the definition uses it.
struct ConfigKeyPaths {
  static constexpr std::string_view Current = "SOFTWARE\\Keltrane\\Current\\";
  static constexpr std::string_view App = "SOFTWARE\\Keltrane\\App\\";
  static constexpr std::string_view Notifications = "SOFTWARE\\Keltrane\\Notifications\\";
  static constexpr std::string_view CacheDNS = "SOFTWARE\\Keltrane\\CacheDNS\\";
  static constexpr std::string_view CacheHost = "SOFTWARE\\Keltrane\\CacheHost\\";
  static constexpr std::string_view Profiles = "SOFTWARE\\Keltrane\\Profiles\\";
  static constexpr std::string_view WebInterface = "SOFTWARE\\Keltrane\\WebInterface\\";
  static constexpr std::string_view KeltraneService = "SOFTWARE\\Keltrane\\KeltraneService\\";
  static constexpr std::string_view Alerter = "SOFTWARE\\Keltrane\\Alerter\\";
  static constexpr std::string_view Band = "SOFTWARE\\Keltrane\\Band\\";
};

// An indexed value name: the group word, the decimal number (no leading
// zeros) and the field name without separator: ValueName("Graph", 3,
// "Workspace") is "Graph3Workspace".
std::string ValueName(std::string_view group, int32_t id, std::string_view field = {});
// Two-level names: ValueName2("Target", 4, "UpTime", 2) is "Target4UpTime2".
std::string ValueName2(std::string_view group, int32_t id, std::string_view middle, int32_t second,
                       std::string_view field = {});

// Creates or opens the Current key into `key` (the console does this at
// start-up so the key exists from the first run on). The registry result.
platform::registry::Status OpenCurrentKeyForWrite(platform::registry::Key &key);
// Closes the handle; always Success.
platform::registry::Status CloseCurrentKey(platform::registry::Key &key);
// Removes the whole Current key (the definition of the open layout).
platform::registry::Status DeleteCurrentKey();

// The optional-key convention of the writers: with a caller's open key the
// routine works under it and leaves it open; without one it opens (creating
// when `create`) the key itself and closes it at the end.
class KeyScope {
 public:
  KeyScope(const platform::registry::Key *given, std::string_view path, bool create);
  KeyScope(const KeyScope &) = delete;
  KeyScope &operator=(const KeyScope &) = delete;
  bool valid() const { return key_ != nullptr && key_->valid(); }
  const platform::registry::Key &key() const { return *key_; }
  platform::registry::Status status() const { return status_; }

 private:
  platform::registry::Key own_;
  const platform::registry::Key *key_ = nullptr;
  platform::registry::Status status_ = platform::registry::Status::Success;
};

}  // namespace config
