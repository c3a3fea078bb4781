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

// The example definition at a zoom of 1, its graphs in a column on the right
// (x 480 to 640, 120 pixels apart) and one device (no checks) at
// `deviceRect`, clear of them: the view the window tests click and print.
// Fails the test (fatally) as ParseDefaultDefinition does.
inline void DefaultDefinitionWithDevice(config::LayoutContents &c, const config::ElementRect &deviceRect) {
  ParseDefaultDefinition(c);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_FALSE(c.Workspaces.empty());
  ASSERT_FALSE(c.Graphs.empty());
  c.Workspaces[0].Record.ScaleType = 1;
  c.Workspaces[0].Record.Scale = c.Workspaces[0].Record.ScaleOld = 1.0;
  for (size_t g = 0; g < c.Graphs.size(); ++g) {
    const int32_t top = 20 + int32_t(g) * 120;
    c.Graphs[g].Rect = {480, top, 640, top + 100};
  }
  config::ElementStoreRecord device;
  device.Workspace = c.Workspaces[0].Number;
  device.Type = config::kElementDevice;
  device.FQDN = "127.0.0.1";
  device.HeadText = "host";
  device.Rect = deviceRect;
  device.FillColor = 0x00C0F0C0;
  c.Elements = {device};
}

}  // namespace kttest
