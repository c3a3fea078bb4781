// The example definition (examples/default.ktd) loaded into the test root's
// store, as the cross-process tests of the console start from it: the
// programs' folder as the home folder and debug log lines on.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/config/layout_file.h"
#include "platform/registry.h"
#include "tests/test_root.h"

namespace kttest {

// The programs' folder as the apps' home folder, with debug log lines on.
inline void ProgramsFolderAsHome() {
  namespace reg = platform::registry;
  reg::Key app;
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
  app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
  app.writeDword("LogSettingsDebugEnabled", 1);
}

// Fails the test (fatally) when the loader does not succeed.
inline void LoadDefaultDefinition() {
  ProgramsFolderAsHome();
  if (::testing::Test::HasFatalFailure()) return;
  Child loader("default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"});
  ASSERT_EQ(loader.wait(30000), 0) << loader.output();
  // The definition brings its own log settings: debug lines on again.
  namespace reg = platform::registry;
  reg::Key app;
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
  app.writeDword("LogSettingsDebugEnabled", 1);
}

// The example definition parsed (the programs' folder as its home), for a
// test to change before it stores it. Fails the test (fatally) when the file
// cannot be read or parsed.
inline void ParseDefaultDefinition(config::LayoutContents &c) {
  std::vector<uint8_t> image;
  ASSERT_TRUE(config::ReadWholeFile(std::string(KT_SOURCE_DIR) + "/examples/default.ktd", image));
  std::string failure;
  ASSERT_EQ(config::ParseLayoutImage(image.data(), image.size(), std::string(KT_BIN_DIR) + "/", c, failure),
            config::ParseResult::Ok)
      << failure;
}

}  // namespace kttest
