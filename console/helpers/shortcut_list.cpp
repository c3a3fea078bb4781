#include "console/helpers/shortcut_list.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStyle>

#include "console/config/app_settings.h"

namespace console {

ShortcutList::ShortcutList() = default;

ShortcutList::~ShortcutList() { Save(); }

QIcon ShortcutList::iconOf(const std::string &path) {
  if (!icons_) icons_ = std::make_unique<QFileIconProvider>();
  return icons_->icon(QFileInfo(QString::fromStdString(path)));
}

int ShortcutList::Load() {
  if (!icons_) icons_ = std::make_unique<QFileIconProvider>();
  if (defaultIcon_.isNull() && QApplication::instance() != nullptr) {
    defaultIcon_ = QApplication::style()->standardIcon(QStyle::SP_FileLinkIcon);
  }
  if (!entries_.empty()) return 0;
  std::vector<config::ShortcutEntry> stored;
  config::ReadShortcuts(stored);
  if (stored.empty()) return 0;
  for (config::ShortcutEntry &s : stored) {
    ShortcutEntry e{std::move(s.Name), std::move(s.FilePath), std::move(s.Arguments), {}};
    e.Icon = iconOf(e.FilePath);
    entries_.push_back(std::move(e));
  }
  held_ = true;
  return 0;
}

int ShortcutList::Add(const ShortcutEntry &entry) {
  entries_.push_back(entry);
  held_ = true;
  return Count() - 1;
}

int ShortcutList::Remove(int index) {
  if (index < 0 || index >= Count()) return 1;
  entries_.erase(entries_.begin() + index);
  return 0;
}

int ShortcutList::SetTexts(int index, const std::string &name, const std::string &filePath,
                           const std::string &arguments) {
  if (index < 0 || index >= Count()) return 1;
  ShortcutEntry &e = entries_[size_t(index)];
  e.Name = name;
  e.FilePath = filePath;
  e.Arguments = arguments;
  return 0;
}

QIcon ShortcutList::UpdateIcon(int index) {
  if (index < 0 || index >= Count()) return {};
  entries_[size_t(index)].Icon = iconOf(entries_[size_t(index)].FilePath);
  return entries_[size_t(index)].Icon;
}

int ShortcutList::Save() {
  if (!held_) return 0;
  std::vector<config::ShortcutEntry> stored;
  stored.reserve(entries_.size());
  for (const ShortcutEntry &e : entries_) stored.push_back({e.Name, e.FilePath, e.Arguments});
  config::WriteShortcuts(stored);
  entries_.clear();
  held_ = false;
  return 0;
}

int ShortcutList::Write() {
  std::vector<config::ShortcutEntry> stored;
  stored.reserve(entries_.size());
  for (const ShortcutEntry &e : entries_) stored.push_back({e.Name, e.FilePath, e.Arguments});
  const int result = config::WriteShortcuts(stored);
  // Stored with the edit: nothing is left for the view's end to write.
  if (result == 0) held_ = false;
  return result;
}

void ShortcutList::Reload() {
  entries_.clear();
  held_ = false;
  Load();
}

ShortcutList &shortcutList() {
  static ShortcutList list;
  return list;
}

}  // namespace console
