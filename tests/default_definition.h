// The example definition (examples/default.ktd) loaded into the test root's
// store, as the cross-process tests of the console start from it: the
// programs' folder as the home folder and debug log lines on.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/registry.h"
#include "tests/test_root.h"

namespace kttest {

// Fails the test (fatally) when the loader does not succeed.
inline void LoadDefaultDefinition() {
  namespace reg = platform::registry;
  reg::Key app;
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
  app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
  Child loader("default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"});
  ASSERT_EQ(loader.wait(30000), 0) << loader.output();
  app.writeDword("LogSettingsDebugEnabled", 1);
}

}  // namespace kttest
