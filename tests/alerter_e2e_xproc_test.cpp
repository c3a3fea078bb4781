// The alerter end to end: KeltraneService polls the default definition,
// whose clock check script the test replaces by one that turns its alarm
// twin Critical and OK in turn (and whose processor alarm it keeps quiet); the real Keltrane-Alerter (offscreen, so it
// shows its states in its small window and prints each one) logs on with a
// ticket of a throw-away Kerberos realm, turns Critical, then OK, and
// reconnects after the service restarts.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "console/config/target_record.h"
#include "core/shared_app_table.h"
#include "platform/registry.h"
#include "tests/kdc_fixture.h"
#include "tests/log_reader.h"
#include "tests/test_root.h"

namespace {

using kttest::Child;
namespace reg = platform::registry;

// Critical (100, above the twin's 59.5) and OK (0) in turn, six seconds
// each: with the five-second refresh every phase is sampled at least once.
const char *kScript = R"(// ^Description: Critical and OK in turn
function TargetFunction(a1, a2, a3, a4, a5, a6) {
  return Math.floor(new Date().getTime() / 6000) % 2 == 0 ? 100 : 0;
}
)";

class AlerterEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedAppTableForTesting();
    kdc_ = std::make_unique<kttest::TestKdc>(root_.path() + "/krb");
    ASSERT_TRUE(kdc_->startWithAccountTicket()) << kdc_->failure();
    port_ = kttest::FreePortPair();
    ASSERT_NE(port_, 0);

    const std::string home = root_.path() + "/home/";
    ASSERT_EQ(system(("mkdir -p '" + home + "ScriptsTargets/Keltrane'").c_str()), 0);
    std::ofstream(home + "ScriptsTargets/Keltrane/clock_check.js") << kScript;

    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", home);
    // The layout names its script files in the home folder, and carries the
    // log and alerter settings: those are written after it.
    Child load("default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"});
    ASSERT_EQ(load.wait(30000), 0) << load.output();
    app.writeDword("LogSettingsDebugEnabled", 1);
    // The processor load twin would turn Critical on a busy machine and hold
    // the overall state there: its thresholds move out of reach.
    config::TargetRecord cpu;
    ASSERT_EQ(config::ReadTargetRecord(4, cpu), 0);
    ASSERT_EQ(config::TextOf(cpu.Title), "Processor load");
    const double never = 1e12;
    std::memcpy(cpu.WarningValue.Value, &never, sizeof never);
    std::memcpy(cpu.CriticalValue.Value, &never, sizeof never);
    ASSERT_EQ(config::WriteTargetRecord(4, cpu), reg::Status::Success);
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
    alerter.writeString("ServicePrincipal", kttest::TestKdc::kServicePrincipal);

    log_ = std::make_unique<kttest::LogReader>();
    ASSERT_TRUE(log_->valid());
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }

  std::unique_ptr<Child> startService() {
    auto c = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
    return c;
  }

  std::string alerterLines() {
    std::string out;
    for (const std::string &l : log_->matching("(Alerter)")) out += l;
    return out;
  }

  kttest::TestRoot root_;
  std::unique_ptr<kttest::TestKdc> kdc_;
  std::unique_ptr<kttest::LogReader> log_;
  uint16_t port_ = 0;
};

TEST_F(AlerterEndToEnd, TrayTurnsCriticalThenOkAndReconnectsAfterAServiceRestart) {
  auto service = startService();
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000));
  Child tray("Keltrane-Alerter", {});
  ASSERT_TRUE(tray.waitForLine("Keltrane-Alerter (Connected) icon 143", 20000))
      << tray.output() << alerterLines();
  ASSERT_TRUE(tray.waitForLine("Keltrane-Alerter (Services in Critical!) icon 131", 40000))
      << tray.output() << alerterLines();
  ASSERT_TRUE(tray.waitForLine("Keltrane-Alerter (All Services Ok!) icon 130", 40000))
      << tray.output() << alerterLines();

  service->kill(SIGTERM);
  ASSERT_EQ(service->wait(30000), 0) << service->output() << alerterLines();
  ASSERT_TRUE(tray.waitForLine("Keltrane-Alerter (Disconnected from Server!) icon 136", 10000))
      << tray.output() << alerterLines();
  service = startService();
  // The alerter tries again every 10 seconds.
  EXPECT_TRUE(tray.waitForLine("Keltrane-Alerter (Connected) icon 143", 45000))
      << tray.output() << alerterLines();
  EXPECT_TRUE(tray.waitForLine("Keltrane-Alerter (Services in Critical!) icon 131", 40000))
      << tray.output() << alerterLines();
  tray.kill(SIGTERM);
  tray.wait(5000);
  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(30000), 0);
}

}  // namespace
