// The real tray alerter (ktalerterdriver: the alerter's own entry, leave
// path included) on a 1280 x 800 screen of an Xvfb display of the test's own
// with a window manager (openbox), at scale factors 1, 1.5 and 2, in a
// temporary root. Beside a real KeltraneService whose default definition
// has its clock check held in Warning, logged on with a ticket of a
// throw-away Kerberos realm: the alerter's window in the Warning state with
// its balloon; then every window its tray menu opens (found by walking the
// menu, not listed), again with its number field emptied (the reason
// shown), and every window their buttons open; then, the service ended, the
// window in the state the alerter shows without a service (the refusal of
// the connection and its retry) with its balloon; then, the service back
// without its key, the box of the refused log-on. Each window lies inside
// the screen's available area with its texts whole (labels with their
// wrapped lines, buttons, fields from their start), the balloon beside the
// state, never over it; each is photographed into the build's
// screenshots/alerter_walk_SCALE. Skipped without Xvfb and openbox.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "console/config/target_record.h"
#include "platform/registry.h"
#include "tests/kdc_fixture.h"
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

// The driver's lines that name a fault (tests/alerter_driver.cpp,
// tests/window_texts.h).
std::string faults(const std::string &output) {
  static const char *const kFaults[] = {"unfit ", "cut ", "text ", "balloon ", "open ", "failed: "};
  std::string out;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    for (const char *f : kFaults)
      if (line.rfind(f, 0) == 0) out += line + "\n";
  return out;
}

// The clock check's value, between its Warning and Critical levels.
const char *kScript = R"(// ^Description: held in Warning
function TargetFunction(a1, a2, a3, a4, a5, a6) {
  return 50;
}
)";

class AlerterWalk : public kttest::XprocTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    if (!kttest::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb, openbox and xprop are needed";
    const std::string why = display_.Start(GetParam().Width, GetParam().Height);
    ASSERT_EQ(why, "");
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QT_SCALE_FACTOR", GetParam().Scale, 1);
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    kdc_ = std::make_unique<kttest::TestKdc>(root_.path() + "/krb");
    ASSERT_TRUE(kdc_->startWithAccountTicket()) << kdc_->failure();
    port_ = kttest::FreePortPair();
    ASSERT_NE(port_, 0);
  }
  void TearDown() override {
    XprocTest::TearDown();
    display_.Stop();
  }

  // The default definition with the clock check held between its levels,
  // the other targets out of reach of theirs; the service's alerter on
  // port_ for loopback, and the tray alerter's settings to reach it.
  void loadDefinition() {
    const std::string home = root_.path() + "/home/";
    ASSERT_EQ(system(("mkdir -p '" + home + "ScriptsTargets/JScript'").c_str()), 0);
    std::ofstream(home + "ScriptsTargets/JScript/clock_check.js") << kScript;
    Child load("default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"});
    ASSERT_EQ(load.wait(30000), 0) << load.output();
    const double never = 1e12, warning = 10;
    int clocks = 0;
    for (uint32_t id = 1; id < 200; ++id) {
      config::TargetRecord target;
      if (config::ReadTargetRecord(id, target) != 0) continue;
      const bool clock = config::TextOf(target.Title).find("Clock") != std::string::npos;
      clocks += clock ? 1 : 0;
      std::memcpy(target.WarningValue.Value, clock ? &warning : &never, sizeof never);
      std::memcpy(target.CriticalValue.Value, &never, sizeof never);
      ASSERT_EQ(config::WriteTargetRecord(id, target), reg::Status::Success);
    }
    ASSERT_GT(clocks, 0) << "the default definition has its clock check";
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    const uint8_t enabled = 1;
    app.writeBinary("AlerterEnabled", &enabled, 1);
    app.writeDword("AlerterTCPPort", port_);
    app.writeDword("AlerterAccessListCount", 1);
    const uint8_t loopback[8] = {127, 0, 0, 0, 255, 0, 0, 0};
    app.writeBinary("AlerterAccessList", loopback, 8);
    app.writeString("AlerterKeytab", kdc_->serviceKeytab());
    reg::Key alerter;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Alerter", alerter), reg::Status::Success);
    alerter.writeString("ServerName", "127.0.0.1");
    alerter.writeDword("ServerPort", port_);
    alerter.writeString("WebAddress", "http://127.0.0.1/keltrane/");
    alerter.writeString("ServicePrincipal", kttest::TestKdc::kServicePrincipal);
  }

  kttest::XvfbDisplay display_;
  std::unique_ptr<kttest::TestKdc> kdc_;
  uint16_t port_ = 0;
};

TEST_P(AlerterWalk, EveryWindowAndStateOfTheAlerterFitsWithItsTextsWhole) {
  loadDefinition();
  if (HasFatalFailure()) return;
  auto service = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 60000));
  // A desktop without a browser (a browser's window is not the alerter's
  // to walk): Launch Web says so in a box.
  const char *path = std::getenv("PATH");
  const std::string kept = path != nullptr ? path : "";
  setenv("PATH", (root_.path() + "/no-browser").c_str(), 1);
  Child tray("ktalerterdriver", {"state=Services in Warning!;menu;state=State unknown;box=failed log-on;exit"});
  setenv("PATH", kept.c_str(), 1);
  ASSERT_TRUE(tray.waitForLine("menu end", 300000)) << tray.output();
  // The service ends: the alerter's connection is refused from now on.
  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(60000), 0);
  ASSERT_TRUE(tray.waitForLine("state State unknown", 120000)) << tray.output();
  // The service is back without its Kerberos key: it refuses the alerter's
  // log-on, and the alerter says so in a box of its own.
  reg::Key app;
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
  app.writeString("AlerterKeytab", root_.path() + "/krb/none.keytab");
  service = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
  ASSERT_EQ(tray.wait(300000), 0) << tray.output();
  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(60000), 0);
  const std::string out = tray.output();
  ASSERT_NE(out.find("steps done"), std::string::npos) << out;
  EXPECT_EQ(faults(out), "") << "the whole walk:\n" << out;
  // The walk reached what it is for: the state with the service, Launch
  // Web's box, the Configure dialog with its port emptied, the About box,
  // the state without the service, the refused log-on's box.
  for (const char *seen : {"state Services in Warning!", "(tray menu > Launch Web) \"The web address",
                           "window Keltrane Alerter with port emptied",
                           "(tray menu > Configure > Keltrane Alerter > About Keltrane-Alerter...)",
                           "state State unknown", "(failed log-on) \"The log-on was refused", "box end"})
    EXPECT_NE(out.find(seen), std::string::npos) << seen << " in\n" << out;
  EXPECT_NE(out.find("Connection refused; trying again every 10 s"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Screens, AlerterWalk,
                         ::testing::Values(Case{1280, 800, "1"}, Case{1280, 800, "1.5"}, Case{1280, 800, "2"}),
                         caseName);

}  // namespace
