// The store's edit is the only way a program with windows writes a
// person's change: read from every source file of the programs, a window's
// code (a file that includes Qt) never opens a store transaction of its own
// (its writes go into a person's edit, platform/registry_edits.h, which
// stores them whole or refuses them on screen), and no second edit type
// stands beside the store's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path &file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every source file of the programs and their libraries (tests excepted).
template <typename Check>
void forEachSource(const Check &check) {
  for (const char *folder : {"alerter", "console", "core", "deskband", "logger", "platform", "remote", "service",
                             "webimage"}) {
    for (const auto &entry : fs::recursive_directory_iterator(fs::path(KT_SOURCE_DIR) / folder)) {
      if (!entry.is_regular_file()) continue;
      const fs::path &path = entry.path();
      const std::string name = path.filename().string();
      if (path.extension() != ".cpp" && path.extension() != ".h") continue;
      if (name.find("_test.") != std::string::npos || name.find("_test_") != std::string::npos) continue;
      check(fs::relative(path, KT_SOURCE_DIR).string(), readAll(path));
    }
  }
}

TEST(EditsSourceRule, AWindowsCodeWritesThroughThePersonsEditAndThereIsNoSecondEditType) {
  const std::regex qtInclude(R"(#include\s*<Q[A-Za-z]*>)");
  const std::regex transaction(R"(\bTransaction\s+[a-z_]+\s*\()");
  const std::regex editType(R"(\bclass\s+(EditScope|EditMark)\b)");
  const std::regex oldPlace(R"(console/config/edit_scope\.h)");
  int files = 0;
  forEachSource([&](const std::string &file, const std::string &text) {
    ++files;
    if (std::regex_search(text, qtInclude) && std::regex_search(text, transaction))
      ADD_FAILURE() << file << ": a window's code opens a store transaction of its own; its writes belong in a "
                               "person's edit (platform::registry::EditScope, platform::ui::StoreWholeOrSay)";
    if (file != "platform/registry_edits.h" && std::regex_search(text, editType))
      ADD_FAILURE() << file << ": a second edit type beside platform::registry::EditScope";
    if (std::regex_search(text, oldPlace)) ADD_FAILURE() << file << ": includes the edit's old place";
  });
  EXPECT_GT(files, 500);
}

}  // namespace
