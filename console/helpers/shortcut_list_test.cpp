#include "console/helpers/shortcut_list.h"

#include <fstream>

#include <gtest/gtest.h>

#include "console/config/app_settings.h"
#include "console/config/config_keys.h"
#include "platform/registry.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace {

console::ShortcutEntry entry(const std::string &name, const std::string &path, const std::string &args = "") {
  return {name, path, args, {}};
}

std::vector<config::ShortcutEntry> stored() {
  std::vector<config::ShortcutEntry> s;
  config::ReadShortcuts(s);
  return s;
}

bool hasSize() {
  platform::registry::Key app;
  uint32_t size = 0;
  return platform::registry::openKey(platform::registry::Hive::User, config::ConfigKeyPaths::App, app) ==
             platform::registry::Status::Success &&
         app.readDword("ShortCutSize", size) == platform::registry::Status::Success;
}

}  // namespace

TEST(ShortcutList, AddRemoveAndIndexes) {
  kttest::qtApp();
  kttest::TestRoot root;
  console::ShortcutList list;
  EXPECT_EQ(list.Remove(-1), 1);
  EXPECT_EQ(list.Remove(0), 1);
  EXPECT_EQ(list.Add(entry("Editor", "/usr/bin/vi")), 0);
  EXPECT_EQ(list.Add(entry("Docs", "/usr/share/doc", "-x")), 1);
  EXPECT_EQ(list.Add(entry("Web", "http://monitor.test/")), 2);
  EXPECT_EQ(list.Remove(3), 1);
  EXPECT_EQ(list.Remove(-1), 1);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Remove(1), 0);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Entries()[0].Name, "Editor");
  EXPECT_EQ(list.Entries()[1].Name, "Web");
  EXPECT_EQ(list.Remove(0), 0);
  EXPECT_EQ(list.Remove(0), 0);
  EXPECT_EQ(list.Count(), 0);
  // Emptied by Remove: the save writes a count of 0.
  EXPECT_EQ(list.Save(), 0);
  EXPECT_TRUE(hasSize());
  EXPECT_TRUE(stored().empty());
}

TEST(ShortcutList, SaveWritesTheEntriesInOrderAndLoadReadsThemWithIcons) {
  kttest::qtApp();
  kttest::TestRoot root;
  {
    console::ShortcutList never;
    EXPECT_EQ(never.Save(), 0);  // nothing loaded or added: nothing written
  }
  EXPECT_FALSE(hasSize());
  const std::string file = root.path() + "/notes.txt";
  std::ofstream(file) << "x";
  {
    console::ShortcutList list;
    list.Add(entry("Notes", file, "--read-only"));
    list.Add(entry("Folder", root.path()));
    EXPECT_EQ(list.Save(), 0);
    EXPECT_EQ(list.Count(), 0);  // saving empties the list
  }
  const auto s = stored();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0], (config::ShortcutEntry{"Notes", file, "--read-only"}));
  EXPECT_EQ(s[1], (config::ShortcutEntry{"Folder", root.path(), ""}));

  console::ShortcutList loaded;
  EXPECT_EQ(loaded.Load(), 0);
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded.Entries()[0].FilePath, file);
  EXPECT_FALSE(loaded.Entries()[0].Icon.isNull());
  EXPECT_FALSE(loaded.Entries()[1].Icon.isNull());
  EXPECT_FALSE(loaded.DefaultShortcutIcon().isNull());
  EXPECT_FALSE(loaded.UpdateIcon(1).isNull());
  EXPECT_TRUE(loaded.UpdateIcon(2).isNull());
  // A second load keeps the list as it is.
  loaded.Add(entry("Third", "/bin/sh"));
  EXPECT_EQ(loaded.Load(), 0);
  EXPECT_EQ(loaded.Count(), 3);
}

TEST(ShortcutList, DestructorWritesWhatIsStillHeld) {
  kttest::qtApp();
  kttest::TestRoot root;
  {
    console::ShortcutList list;
    list.Add(entry("Kept", "/bin/sh", "-c true"));
  }
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(stored()[0].Arguments, "-c true");
}
