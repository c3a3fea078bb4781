// The operator's shortcuts: named files, programs or addresses with
// arguments, shown with their file's icon in the side bar's shortcut grid.
// ShortcutList is the console's one in-memory copy: loaded from the App key
// ("ShortCutSize", "ShortCut%iName", "ShortCut%iFilePath",
// "ShortCut%iArguments") when the view is first shown, changed by the grid,
// stored after each change by the Host Shortcuts window (Write), and
// written back when the view is destroyed (and at program end, for whatever
// is still held). Icons are never stored. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>

class QFileIconProvider;

namespace console {

// One user shortcut; copies share the icon.
struct ShortcutEntry {
  std::string Name;
  std::string FilePath;
  std::string Arguments;
  QIcon Icon;
};

class ShortcutList {
 public:
  ShortcutList();
  // Writes the entries still held (as Save).
  ~ShortcutList();
  ShortcutList(const ShortcutList &) = delete;
  ShortcutList &operator=(const ShortcutList &) = delete;

  // Takes the desktop's file icons and the default shortcut icon and, when
  // the list is empty, reads the stored entries, giving each its file's
  // icon. A second Load keeps the list as it is. 0.
  int Load();
  // Appends a copy; its index.
  int Add(const ShortcutEntry &entry);
  // 1 for an index outside 0..count-1; else removes the entry (the others
  // keep their order) and returns 0.
  int Remove(int index);
  // 1 for an index outside 0..count-1; else replaces the entry's three
  // texts (its icon stays) and returns 0.
  int SetTexts(int index, const std::string &name, const std::string &filePath, const std::string &arguments);
  // Gives the entry a new icon from its file path; that icon (a null icon
  // for a bad index).
  QIcon UpdateIcon(int index);
  // When the list holds entries, or held some and was emptied by Remove,
  // writes "ShortCutSize" and the entries and empties the list. A list that
  // never held any writes nothing. 0.
  int Save();
  // Writes "ShortCutSize" and every entry, keeping the list: inside a
  // person's edit, which stores them whole or refuses them whole. 0 when
  // every write was taken.
  int Write();
  // Puts the list back to what the store holds (after a refused change).
  void Reload();

  int Count() const { return static_cast<int>(entries_.size()); }
  const std::vector<ShortcutEntry> &Entries() const { return entries_; }
  // The icon the shortcut grid gives the shortcuts it adds.
  const QIcon &DefaultShortcutIcon() const { return defaultIcon_; }

 private:
  QIcon iconOf(const std::string &path);

  std::vector<ShortcutEntry> entries_;
  bool held_ = false;  // entries were loaded or added since the last save
  std::unique_ptr<QFileIconProvider> icons_;
  QIcon defaultIcon_;
};

// The console's one list.
ShortcutList &shortcutList();

}  // namespace console
