// The console joined to KeltraneService on a definition of a few thousand
// SNMP alarm targets polled from a real snmpd on loopback: the console
// (ktconsoledriver, through its own entry, offscreen) maps the ring of every
// target through a few slab mappings, its Aquirer / Target List and Alarm
// List, each opened by its menu item, show a row for every target with what
// the service polled, a target's ring found by its id holds what the service
// stored, and the console leaves through its own close.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/pipes.h"
#include "platform/registry.h"
#include "tests/large_definition.h"
#include "tests/snmpd_fixture.h"
#include "tests/xproc_fixture.h"

namespace {

// Lines of the log, one a line, for a failure's message.
std::string joined(const std::vector<std::string> &lines) {
  std::string all;
  for (const std::string &line : lines) all += line + "\n";
  return all;
}

using kttest::Child;

constexpr int kAquirers = 100;
constexpr int kPerAquirer = 30;
constexpr int kTargets = kAquirers * kPerAquirer;
// The example definition's own targets, shown beside the added ones.
constexpr int kExampleTargets = 7;

class ConsoleScaleXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    agent_.setExtraConfig(kttest::LargeDefinitionAgentConfig(kPerAquirer));
    ASSERT_TRUE(agent_.start()) << agent_.log();
    ASSERT_TRUE(kttest::StoreLargeDefinition(agent_.address(), kAquirers, kPerAquirer));
  }
  kttest::SnmpAgent agent_;
};

// "key=value" words of a line.
std::map<std::string, long> fields(const std::string &line) {
  std::map<std::string, long> out;
  for (size_t at = line.find('='); at != std::string::npos; at = line.find('=', at + 1)) {
    const size_t space = line.rfind(' ', at);
    const size_t start = space == std::string::npos ? 0 : space + 1;
    out[line.substr(start, at - start)] = std::atol(line.c_str() + at + 1);
  }
  return out;
}

TEST_F(ConsoleScaleXproc, AConsoleBesideTheServiceMapsEveryRingInFewMappingsAndListsEveryTarget) {
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 60000)) << service.output();
  Child console("ktconsoledriver", {"survive"});
  ASSERT_TRUE(console.waitForLine("ready", 180000)) << console.output();

  // Every added target has been polled once the service's rounds went by:
  // no row reads "Aquirer Not Running" then (the example's own targets may).
  std::map<std::string, std::map<std::string, long>> got;
  std::map<std::string, long> infos;
  const auto scale = [&] {
    got.clear();
    infos.clear();
    if (!console.writeLine("scale")) return false;
    for (int i = 0; i < 10000; ++i) {
      const std::string line = console.nextLine(120000);
      if (line.empty()) return false;
      if (line == "scale end") return true;
      if (line.rfind("scale info ", 0) == 0) {
        const std::string rest = line.substr(11);
        const size_t space = rest.find(' ');
        infos[rest.substr(space + 1)] += std::atol(rest.c_str());
      } else if (line.rfind("scale ", 0) == 0) {
        const std::string rest = line.substr(6);
        got[rest.substr(0, rest.find_first_of("= "))] = fields(rest);
      }
    }
    return false;
  };
  ASSERT_TRUE(kttest::eventually(
      [&] { return scale() && infos["Aquirer Not Running"] <= kExampleTargets; }, 120000, 2000))
      << "rows not running: " << infos["Aquirer Not Running"] << "\n"
      << console.output();

  // Both lists show a row for every target (the alarm list under one host row
  // for the agent, beside the example's alarm targets and their hosts).
  EXPECT_EQ(got["target-list-ms"]["rows"], kTargets + kExampleTargets);
  EXPECT_GE(got["alarm-list-ms"]["rows"], kTargets + 1);
  // The console maps the ring of every target, in far fewer mappings than
  // targets: the rings share slab mappings.
  const std::map<std::string, long> &rings = got["rings"];
  EXPECT_EQ(rings.at("mapped"), rings.at("of"));
  EXPECT_EQ(rings.at("of"), kTargets + kExampleTargets);
  EXPECT_LT(rings.at("mappings"), kTargets / 2);
  // Every added target's row reads what the agent answered.
  long results = 0;
  for (const auto &[text, n] : infos)
    if (text.rfind("Result :", 0) == 0) results += n;
  EXPECT_GE(results, kTargets);

  // A target's ring, found in the console by the target's id, is the one the
  // service fills: the first, a middle and the last added target.
  for (int32_t id : {kttest::kLargeFirstTarget, kttest::kLargeFirstTarget + kTargets / 2,
                     kttest::kLargeFirstTarget + kTargets - 1}) {
    ASSERT_TRUE(console.writeLine("ring " + std::to_string(id)));
    const std::string want = "ring " + std::to_string(id) + " ";
    std::string line;
    for (int i = 0; i < 100 && line.rfind(want, 0) != 0; ++i) line = console.nextLine(60000);
    EXPECT_EQ(line.rfind(want + "ticks=", 0), 0u) << line;
    EXPECT_GT(line.size(), want.size() + 6) << "no value in the ring of " << id;
  }

  console.writeLine("quit");
  EXPECT_EQ(console.wait(120000), 0) << console.output();
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(60000), 0) << service.output();
}

// Alarms that keep coming while the console closes: the targets' values
// flip across their thresholds all the time, so the service sends the
// console a notification for nearly every target at every round, while the
// close sends the service a start request for every aquirer from the
// user-interface thread (the workspace asks for "5Min Refresh" without a
// viewer). An aquirer that is not running when its start comes (some are
// stopped before the close) is started on the request's own thread, which
// announces its targets' rings to every app, this console too: the console's
// pipe thread must take its messages without waiting for the user-interface
// thread, or the service, unable to write to it, takes the close's requests
// no more and each waits out its time-out.
class ConsoleCloseUnderAlarmsXproc : public kttest::XprocTest {
 protected:
  static constexpr int kCloseAquirers = 60;
  static constexpr int kClosePerAquirer = 10;
  static constexpr int kStoppedAquirers = 20;  // the first ones: asked first
  void SetUp() override {
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    // Only the lines the test reads: the notifications' debug lines would
    // outnumber them a hundred to one.
    platform::registry::Key app;
    ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", app),
              platform::registry::Status::Success);
    app.writeDword("LogSettingsDebugEnabled", 0);
    setValues(false);
    ASSERT_TRUE(agent_.start()) << agent_.log();
    kttest::LargeTargets kind;
    kind.objectPrefix = std::string(kttest::SnmpAgent::kBase) + ".";
    kind.graphType = 1;  // a gauge: the value itself against the thresholds
    kind.refreshMs = 1000;
    ASSERT_TRUE(kttest::StoreLargeDefinition(agent_.address(), kCloseAquirers, kClosePerAquirer, kind));
    // The workspace without a viewer: its aquirers go to "5Min Refresh".
    platform::registry::Key cur;
    ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", cur),
              platform::registry::Status::Success);
    std::vector<uint8_t> nos;
    ASSERT_EQ(cur.readBinary("WorkspaceNos", nos), platform::registry::Status::Success);
    ASSERT_GE(nos.size(), 4u);
    int32_t first = 0;
    std::memcpy(&first, nos.data(), 4);
    cur.writeDword("Workspace" + std::to_string(first) + "SettingModeOffViewers", 1);
  }
  void TearDown() override {
    stopFlipping();
    ktcore::ServerPipeClient::instance().close();
    XprocTest::TearDown();
  }
  // Every target's value: far above its critical threshold, or far below
  // its warning one.
  void setValues(bool high) {
    std::vector<std::tuple<std::string, std::string, std::string>> values;
    for (int t = 1; t <= kClosePerAquirer; ++t)
      values.emplace_back(std::to_string(t) + ".0", "gauge", high ? "5000000" : "10");
    agent_.setValues(values);
  }
  // Flips the values every 700 ms (not a multiple of the rounds' second)
  // until stopFlipping.
  void startFlipping() {
    flipper_ = std::thread([this] {
      bool high = true;
      std::unique_lock<std::mutex> lock(flipLock_);
      while (!flipCv_.wait_for(lock, std::chrono::milliseconds(700), [this] { return stopFlip_; })) {
        setValues(high);
        high = !high;
      }
    });
  }
  void stopFlipping() {
    {
      std::lock_guard<std::mutex> lock(flipLock_);
      stopFlip_ = true;
    }
    flipCv_.notify_all();
    if (flipper_.joinable()) flipper_.join();
  }
  // A request to the service from this process, as a client of its pipe.
  static bool request(const std::vector<uint8_t> &bytes) {
    if (!ktcore::ServerPipeClient::instance().isOpen() && ktcore::ServerPipeClient::instance().open(10) != 0)
      return false;
    return ktcore::ServerPipeClient::instance().send(bytes) == 0;
  }
  static std::string aquirerText(int a) { return std::to_string(kttest::kLargeFirstAquirer + a); }
  kttest::SnmpAgent agent_;
  std::thread flipper_;
  std::mutex flipLock_;
  std::condition_variable flipCv_;
  bool stopFlip_ = false;
};

TEST_F(ConsoleCloseUnderAlarmsXproc, TheConsoleClosesInTimeWhileAlarmsKeepComingAndTheServiceStillAnswers) {
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 60000)) << service.output();
  Child console("ktconsoledriver", {"survive"});
  ASSERT_TRUE(console.waitForLine("ready", 180000)) << console.output();

  // Alarms flow: every added target went to Critical and back to OK at
  // least once since the console showed its workspace.
  startFlipping();
  const int targets = kCloseAquirers * kClosePerAquirer;
  ASSERT_GE(log_->waitForCount("' to 'OK', info", targets * 2, 120000), targets * 2);
  ASSERT_GE(log_->waitForCount("' to 'Critical', info", targets, 60000), targets);

  // The first aquirers stop (asked by this process), so the close starts them.
  std::vector<int> starts(kCloseAquirers);
  for (int a = 0; a < kStoppedAquirers; ++a) {
    ASSERT_TRUE(request(ktcore::buildRequest(ktcore::ReqSignalThreadStop, kttest::kLargeFirstAquirer + a)));
    ASSERT_EQ(log_->waitForCount("Exiting SNMP for Aquirer " + aquirerText(a), 1, 30000), 1) << aquirerText(a);
    starts[a] = log_->count("Starting SNMP for Aquirer " + aquirerText(a));
  }

  // A running aquirer whose mode a start request changes reloads: its own
  // thread says so. (The service's Warning that the start was ignored and
  // the mode changed comes from the requests' pipe, where the lines of one
  // kind from one user's programs are said once a minute and the rest
  // counted: the console's start said it already for the mode it set.)
  const auto reloading = [](int a) { return "Reloading SNMP for Aquirer " + aquirerText(a); };
  std::vector<int> reloads(kCloseAquirers);
  for (int a = kStoppedAquirers; a < kCloseAquirers; ++a) reloads[a] = log_->count(reloading(a));

  // The close, through the window's own close, while alarms keep coming.
  // Its stop bound is far below the requests' time-outs (5 s each) added up.
  ASSERT_TRUE(console.writeLine("quit"));
  EXPECT_EQ(console.wait(60000), 0) << console.output();
  // Nothing waited out its time-out (error 258) on the way: neither a
  // request of the close nor a message to the console. (A message that
  // finds the console already gone fails at once, with another error.)
  for (const std::string &line : log_->matching("failed to pipe message"))
    if (line.find("Error: 258") != std::string::npos) ADD_FAILURE() << line;

  // Every aquirer is in "5Min Refresh": the running ones changed to it (the
  // close asks for no other mode, and a start reloads a running aquirer only
  // when it changes its mode), the stopped ones started again.
  for (int a = 0; a < kCloseAquirers; ++a) {
    if (a >= kStoppedAquirers)
      EXPECT_EQ(log_->waitForCount(reloading(a), reloads[a] + 1, 30000), reloads[a] + 1)
          << aquirerText(a) << ":\n" << joined(log_->matching("Aquirer " + aquirerText(a)));
    else
      EXPECT_EQ(log_->waitForCount("Starting SNMP for Aquirer " + aquirerText(a), starts[a] + 1, 30000),
                starts[a] + 1)
          << aquirerText(a) << ":\n" << joined(log_->matching("Aquirer " + aquirerText(a)));
  }

  // The service still answers a request: an aquirer asked back to "Fully
  // Active" takes it (it was in "5Min Refresh", so it reloads once more).
  const std::string active = reloading(kCloseAquirers - 1);
  const int before = log_->count(active);
  EXPECT_TRUE(request(
      ktcore::buildRequest(ktcore::ReqSignalThreadStart, kttest::kLargeFirstAquirer + kCloseAquirers - 1, 0)));
  EXPECT_EQ(log_->waitForCount(active, before + 1, 30000), before + 1);
  ktcore::ServerPipeClient::instance().close();

  stopFlipping();
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(60000), 0) << service.output();
}

}  // namespace
