// The fixture every cross-process suite shares: a fresh KELTRANE_ROOT, this
// process's view of the shared app table and its log pipe dropped before and
// after each case (so cases can share one test process), the App key the
// apps read (home folder, debug logging) and an in-test log reader standing
// in for the log writer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/logger_v2.h"
#include "core/shared_app_table.h"
#include "platform/registry.h"
#include "tests/eventually.h"
#include "tests/log_reader.h"
#include "tests/test_root.h"

namespace kttest {

class XprocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedAppTableForTesting();
    LoggerResetForTesting();
    platform::registry::Key key;
    ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", key),
              platform::registry::Status::Success);
    key.writeString("HomePath", root_.path() + "/home/");
    key.writeDword("LogSettingsDebugEnabled", 1);
    log_ = std::make_unique<LogReader>();
    ASSERT_TRUE(log_->valid());
  }
  void TearDown() override {
    log_.reset();
    LoggerResetForTesting();
    ResetSharedAppTableForTesting();
  }

  TestRoot root_;
  std::unique_ptr<LogReader> log_;
};

}  // namespace kttest
