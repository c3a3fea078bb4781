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
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "alerter/alerter_client.h"
#include "alerter/alerter_protocol.h"
#include "console/config/target_record.h"
#include "core/shared_app_table.h"
#include "platform/registry.h"
#include "platform/clock.h"
#include "tests/fake_aquirer.h"
#include "tests/kdc_fixture.h"
#include "tests/polled_target.h"
#include "tests/log_reader.h"
#include "tests/test_root.h"
#include "tests/xproc_fixture.h"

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

class AlerterEndToEnd : public kttest::XprocTest {
 protected:
  void SetUp() override {
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    kdc_ = std::make_unique<kttest::TestKdc>(root_.path() + "/krb");
    ASSERT_TRUE(kdc_->startWithAccountTicket()) << kdc_->failure();
    port_ = kttest::FreePortPair();
    ASSERT_NE(port_, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }

  // The service's alerter on port_ for loopback, and the tray alerter's
  // settings to reach it.
  void writeAlerterSettings() {
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeDword("LogSettingsDebugEnabled", 1);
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
  }

  // The default definition with the test's clock check script.
  void loadDefaultDefinition() {
    const std::string home = root_.path() + "/home/";
    ASSERT_EQ(system(("mkdir -p '" + home + "ScriptsTargets/JScript'").c_str()), 0);
    std::ofstream(home + "ScriptsTargets/JScript/clock_check.js") << kScript;
    // The layout names its script files in the home folder (set by the
    // fixture), and carries the log and alerter settings: those are written
    // after it.
    Child load("default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"});
    ASSERT_EQ(load.wait(30000), 0) << load.output();
    // The processor load twin would turn Critical on a busy machine and hold
    // the overall state there: its thresholds move out of reach.
    config::TargetRecord cpu;
    ASSERT_EQ(config::ReadTargetRecord(4, cpu), 0);
    ASSERT_EQ(config::TextOf(cpu.Title), "Processor load");
    const double never = 1e12;
    std::memcpy(cpu.WarningValue.Value, &never, sizeof never);
    std::memcpy(cpu.CriticalValue.Value, &never, sizeof never);
    ASSERT_EQ(config::WriteTargetRecord(4, cpu), reg::Status::Success);
    writeAlerterSettings();
  }

  std::unique_ptr<Child> startService() {
    return std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
  }

  std::string allLines() {
    std::string out;
    for (const std::string &l : log_->matching("")) out += l;
    return out;
  }
  // The alerter's lines, with the service's word on a port it cannot take.
  std::string alerterLines() {
    std::string out;
    for (const std::string &l : log_->matching(""))
      if (l.find("(Alerter)") != std::string::npos || l.find("(alerter server)") != std::string::npos) out += l;
    return out;
  }

  std::unique_ptr<kttest::TestKdc> kdc_;
  uint16_t port_ = 0;
};

TEST_F(AlerterEndToEnd, TrayTurnsCriticalThenOkAndReconnectsAfterAServiceRestart) {
  loadDefaultDefinition();
  if (HasFatalFailure()) return;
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

namespace {

// The service joins a system whose aquirer app already polls an alarm
// target in Critical: its state tracker is seeded from the web model, so a
// tray alerter's first GetState is answered with Critical although no
// notification arrives after the service started.
TEST_F(AlerterEndToEnd, ServiceJoiningARunningSystemSeedsItsStateFromTheAlarmTargets) {
  reg::Key notifications;  // the alarm code reads its action list here
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Notifications", notifications),
            reg::Status::Success);
  kttest::AddPolledTarget(4, 41, "ifIn", false, true);
  kttest::AddPolledTarget(4, 42, "temp", true, false);
  kttest::setFakeValue(41, "1");
  kttest::setFakeValue(42, "95");
  writeAlerterSettings();
  Child app("ktpollapp", {"a1", "1"});
  ASSERT_TRUE(app.waitForLine("ready")) << app.output();
  ASSERT_TRUE(app.writeLine("request 3 4 0") && app.waitForLine("sent=0"));
  ASSERT_TRUE(log_->waitFor("to 'Critical'", 20000)) << app.output() << allLines();

  auto service = startService();
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000));
  ASSERT_TRUE(log_->waitFor("(Alerter) AlertTCPServer: Starting", 10000));
  int fd = kttest::ConnectLoopback(port_);
  for (int i = 0; i < 100 && fd < 0; ++i) {
    platform::clock::sleepMs(50);
    fd = kttest::ConnectLoopback(port_);
  }
  ASSERT_GE(fd, 0);
  struct Sink : alerter::ClientSink {
    void postState(int) override {}
    void reportAuthError(const std::string &step) override { error = step; }
    void authSystemFailed() override {}
    void credentialsRejected(const alerter::RejectedLogOn &) override {}
    void socketError(int) override {}
    std::string error;
  } sink;
  alerter::ClientSettings settings{"127.0.0.1", port_, "", kttest::TestKdc::kServicePrincipal};
  bool authFailed = false;
  ASSERT_EQ(alerter::AuthenticateAlerterClient(fd, settings, sink, authFailed), 1) << sink.error;
  const std::string get = alerter::lineBytes("GetState");
  ASSERT_TRUE(alerter::SendBytes(fd, get.data(), get.size()));
  char reply[9] = {};
  size_t n = 0;
  ASSERT_TRUE(alerter::ReceiveBytes(fd, reply, sizeof reply, n));
  EXPECT_EQ(std::string(reply, n), alerter::stateLine(1)) << alerterLines();
  EXPECT_EQ(log_->count("changed from 'Critical'"), 0);  // still Critical: the state came from the seed
  close(fd);

  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(30000), 0);
  app.writeLine("quit");
  EXPECT_EQ(app.wait(40000), 0);
}

}  // namespace
