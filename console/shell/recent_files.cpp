#include "console/shell/recent_files.h"

#include "platform/registry_edits.h"

#include <algorithm>

#include "platform/registry.h"

namespace console {

namespace reg = platform::registry;

namespace {
std::string listKey(const std::string &profile) { return "SOFTWARE\\" + profile + "\\Recent File List"; }
std::string valueName(size_t i) { return "File" + std::to_string(i + 1); }
}  // namespace

std::string ProfileKey(const std::string &lockDownUser) { return "Keltrane" + lockDownUser; }

void RecentFileList::Load(const std::string &profileKey) {
  key_ = profileKey;
  entries_.clear();
  reg::Key key;
  if (reg::openKey(reg::Hive::User, listKey(key_), key) != reg::Status::Success) return;
  for (size_t i = 0; i < kRecentFileCount; ++i) {
    std::string path;
    if (key.readString(valueName(i), path, 4097) != reg::Status::Success || path.empty()) break;
    entries_.push_back(path);
  }
}

void RecentFileList::Add(const std::string &path) {
  std::erase(entries_, path);
  entries_.insert(entries_.begin(), path);
  if (entries_.size() > kRecentFileCount) entries_.resize(kRecentFileCount);
  save();
}

void RecentFileList::save() const {
  // Inside the edit that opened or saved the file, else one of its own.
  platform::registry::KeepSetting("The recent file list", [this] {
    reg::Key key;
    if (reg::createKey(reg::Hive::User, listKey(key_), key) != reg::Status::Success) return;
    for (size_t i = 0; i < kRecentFileCount; ++i) {
      if (i < entries_.size()) key.writeString(valueName(i), entries_[i]);
      else key.deleteValue(valueName(i));
    }
  });
}

}  // namespace console
