// The real console (ktconsoledriver: the console's own entry, leave path
// included) on a 1280 x 800 screen of an Xvfb display of the test's own with
// a window manager (openbox), at scale factors 1, 1.5 and 2, in a temporary
// root holding the default definition. Its "walk" clicks every command of
// every menu and every other button of the frame's tool bars as a person
// does and looks at every window one opens (found by the walk, not listed
// here), again with its hidden parts shown and with an emptied number
// field's reason: each lies inside the screen's available area with its
// texts whole (labels, buttons, fields from their start, header captions
// with nothing drawn over them, the cells of the rows shown), each menu's
// mnemonics are distinct and its texts whole, and every number field
// reached takes the paste table (refused pastes change nothing and say the
// range in a balloon on the screen, an emptied field says its range beside
// it). Each window is photographed into the build's screenshots/walk_SCALE.
// Skipped without Xvfb and openbox.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/test_root.h"
#include "tests/xproc_fixture.h"
#include "tests/xvfb_display.h"

namespace {

using kttest::Child;
namespace reg = platform::registry;

struct Case {
  int Width, Height;
  const char *Scale;
};
void PrintTo(const Case &c, std::ostream *out) { *out << c.Width << "x" << c.Height << " at " << c.Scale; }
std::string caseName(const ::testing::TestParamInfo<Case> &info) {
  std::string scale = info.param.Scale;
  for (char &ch : scale)
    if (ch == '.') ch = '_';
  return "Screen" + std::to_string(info.param.Width) + "x" + std::to_string(info.param.Height) + "Scale" + scale;
}

// The walk's lines that name a fault (tests/console_walk.h).
std::vector<std::string> faults(const std::string &output) {
  static const char *const kFaults[] = {"mnemonic ", "text ", "unfit ", "cut ", "unchecked ", "paste ",
                                        "reason ", "open ", "failed: ", "walk "};
  std::vector<std::string> out;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("walk end", 0) == 0) continue;
    for (const char *f : kFaults)
      if (line.rfind(f, 0) == 0) out.push_back(line);
  }
  return out;
}

// The number N of the walk's last line "walk end ... NAME=N ...".
int count(const std::string &output, const std::string &name) {
  const size_t end = output.rfind("walk end");
  if (end == std::string::npos) return -1;
  const size_t at = output.find(name + "=", end);
  return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + name.size() + 1);
}

class ScreenWalk : public kttest::XprocTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    if (!kttest::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb, openbox and xprop are needed";
    const std::string why = display_.Start(GetParam().Width, GetParam().Height);
    ASSERT_EQ(why, "");
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QT_SCALE_FACTOR", GetParam().Scale, 1);
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    // A desktop without a browser: Help > Help Manual shows the console's
    // own Help window (a browser's window is not the console's to walk).
    const char *path = std::getenv("PATH");
    path_ = path != nullptr ? path : "";
    setenv("PATH", (root_.path() + "/no-browser").c_str(), 1);
    Child loader("default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"});
    ASSERT_EQ(loader.wait(30000), 0) << loader.output();
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
  }
  void TearDown() override {
    if (!path_.empty()) setenv("PATH", path_.c_str(), 1);
    XprocTest::TearDown();
    display_.Stop();
  }
  kttest::XvfbDisplay display_;
  std::string path_;
};

TEST_P(ScreenWalk, EveryWindowTheMenusOpenFitsWithItsTextsWholeAndEveryNumberFieldChecksItsPastes) {
  Child console("ktconsoledriver", {"walk,exit"});
  ASSERT_EQ(console.wait(840000), 0) << console.output();
  const std::string out = console.output();
  ASSERT_NE(out.find("steps done"), std::string::npos) << out;
  std::string listed;
  for (const std::string &f : faults(out)) listed += f + "\n";
  EXPECT_EQ(listed, "") << "the whole walk:\n" << out;
  // The walk reached the windows and fields it is for: the lists, the
  // wizards, the managers, the tools and Help; the Failure Action Manager's
  // Target ID and Failure Count among the fields.
  EXPECT_GE(count(out, "windows"), 20) << out;
  EXPECT_GE(count(out, "fields"), 2) << out;
  for (const char *field : {" targetId", " failureCount"})
    EXPECT_NE(out.find(std::string("field Failure Action Manager with Show/Hide advanced test options") + field),
              std::string::npos)
        << field;
  EXPECT_NE(out.find("(&Help > Help Manual)"), std::string::npos) << "Help > Help Manual shows the Help window";
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenWalk,
                         ::testing::Values(Case{1280, 800, "1"}, Case{1280, 800, "1.5"}, Case{1280, 800, "2"}),
                         caseName);

}  // namespace
