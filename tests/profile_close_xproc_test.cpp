// What a person types into the Workspace Defaults Manager is kept however
// the manager closes. The console (ktconsoledriver through its own entry,
// offscreen) beside a real KeltraneService on the example definition: a
// profile added from "Current Workspace", a title typed by keys into its
// cell, and the manager's window closed at once, while the cell's editor
// still holds the text (no Return). The console then leaves through its own
// way out; this process reads the store, and a new console shows the
// profile under the typed title.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/config/app_settings.h"
#include "console/config/workspace_store.h"
#include "tests/console_driver_answers.h"
#include "tests/default_definition.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
using kttest::driver::answer;

std::string hex(const std::string &s) {
  static const char *digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// The stored profiles' titles, by number.
std::vector<std::string> storedTitles() {
  std::vector<std::string> titles;
  for (int32_t n = 0; n < config::ReadProfileCount(); ++n) {
    config::WorkspaceStoreRecord r;
    EXPECT_EQ(config::ReadWorkspaceRecord(n, r, 1), 0) << n;
    titles.emplace_back(r.Title.data(), strnlen(r.Title.data(), r.Title.size()));
  }
  return titles;
}

class ProfileCloseXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::LoadDefaultDefinition();
  }
};

TEST_F(ProfileCloseXproc, ATitleTypedIntoItsCellIsKeptWhenTheManagerClosesAtOnce) {
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  const size_t before = storedTitles().size();
  const std::string typed = "Closed at once";
  {
    Child console("ktconsoledriver", {"survive"});
    ASSERT_TRUE(console.waitForLine("ready", 120000)) << console.output();
    ASSERT_EQ(answer(console, "profilenow " + typed, "profile ", 60000), "profile end") << console.output();
    ASSERT_TRUE(console.writeLine("quit"));
    EXPECT_EQ(console.wait(60000), 0) << console.output();
  }
  const std::vector<std::string> titles = storedTitles();
  ASSERT_EQ(titles.size(), before + 1) << "the new profile was not stored";
  EXPECT_EQ(titles.back(), typed) << "the title typed before the close was lost";

  // A new console shows it under that title.
  Child again("ktconsoledriver", {"survive"});
  ASSERT_TRUE(again.waitForLine("ready", 120000)) << again.output();
  bool shown = false;
  ASSERT_TRUE(again.writeLine("profiles"));
  for (int i = 0; i < 100; ++i) {
    const std::string line = again.nextLine(30000);
    if (line.empty() || line == "profiles end") break;
    shown = shown || line == "profile " + std::to_string(titles.size() - 1) + " " + hex(typed);
  }
  EXPECT_TRUE(shown) << again.output();
  ASSERT_TRUE(again.writeLine("quit"));
  EXPECT_EQ(again.wait(60000), 0) << again.output();
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(30000), 0) << service.output();
}

}  // namespace
