// The console's recent-file list: the layout files opened last, newest
// first, kept per lock-down user under the profile key "Keltrane<user>"
// ("SOFTWARE\Keltrane<user>\Recent File List", values "File1".."File4").
// Qt-free; user-interface thread only.
#pragma once

#include <string>
#include <vector>

namespace console {

inline constexpr size_t kRecentFileCount = 4;

std::string ProfileKey(const std::string &lockDownUser);  // "Keltrane<user>"

class RecentFileList {
 public:
  // Reads the stored entries of the profile (missing or empty values end the list).
  void Load(const std::string &profileKey);
  // Puts `path` first (an equal entry moves up), keeping at most four, and
  // writes the list.
  void Add(const std::string &path);
  const std::vector<std::string> &Entries() const { return entries_; }

 private:
  void save() const;
  std::string key_;
  std::vector<std::string> entries_;
};

}  // namespace console
