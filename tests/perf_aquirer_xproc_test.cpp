// The performance-counter aquirer between real apps (tests/ktperfapp): the
// aquirer app polls this computer's counters, another app pulls the samples
// from its own view of the rings, a processor-burning child raises the
// processor counter, and a target on another computer stays "cannot
// connect".
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/config/aquirer_lists.h"
#include "console/config/front_end_actions.h"
#include "console/config/target_record.h"
#include "platform/net.h"
#include "platform/registry.h"
#include "tests/log_reader.h"
#include "tests/test_root.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;

const std::string kCpu = "\\Processor(_Total)\\% Processor Time";
const std::string kMemory = "\\Memory()\\Available Bytes";
const std::string kUnreachable =
    "Unable to connect to host, host may be down, network may be down or permissions may be wrong.";
const std::string kNoMachineText = " 0x800007d0, Unable to connect to specified machine or machine is off line.";

class PerfAquirerXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    platform::registry::Key key;
    platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Notifications", key);
  }

  // A performance-counter target written as the console's wizard does.
  static void addTarget(int32_t aquirerId, int32_t id, const std::string &host, const std::string &path,
                        uint8_t valueKind, bool alarm, const char *title) {
    config::TargetRecord r;
    r.MasterId = -1;
    r.Workspace = 2;
    r.ValueKind = valueKind;
    r.SourceType = config::kSourcePerfMon;
    r.Role = alarm ? 1 : 0;
    r.GraphType = 1;
    r.Timeout = 1000;
    r.RefreshRate = 400;
    config::SetText(r.Host, host);
    config::SetText(r.CounterPath, path);
    r.HistorySize = 360;
    r.AlarmOperator = '<';  // critical below 1: OK for any real value
    uint64_t one = 1;
    std::memcpy(r.CriticalValue.Value, &one, 8);
    r.CriticalValue.Kind = kSampleKindUInt64;
    r.WarningValue.Kind = kSampleKindUInt64;
    r.AquirerId = aquirerId;
    config::SetText(r.Title, title);
    ASSERT_EQ(config::WriteTargetRecord(id, r), platform::registry::Status::Success);
    ASSERT_TRUE(config::AddTargetToThread(aquirerId, id));
  }

  std::unique_ptr<Child> start(const std::string &window, int kind) {
    auto c = std::make_unique<Child>("ktperfapp", std::vector<std::string>{window, std::to_string(kind)});
    EXPECT_TRUE(c->waitForLine("ready")) << c->output();
    EXPECT_NE(c->output().find("startup=0\n"), std::string::npos) << c->output();
    return c;
  }
  static bool ask(Child &c, const std::string &cmd, const std::string &answer, int ms = 20000) {
    return c.writeLine(cmd) && c.waitForLine(answer, ms);
  }
  // The answer to `cmd` that starts with `prefix`, without the prefix; ""
  // when none came.
  static std::string answer(Child &c, const std::string &cmd, const std::string &prefix) {
    if (!c.writeLine(cmd)) return "";
    for (int k = 0; k < 20; ++k) {
      std::string line = c.nextLine(5000);
      if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
      if (line.empty()) break;
    }
    return "";
  }
  // Asks `cmd` until its answer after `prefix` satisfies `good` (bounded).
  template <typename F>
  static bool answerUntil(Child &c, const std::string &cmd, const std::string &prefix, F good, int ms = 15000) {
    return kttest::eventually([&] { return good(answer(c, cmd, prefix)); }, ms, 100);
  }
  // The processor sample of target `id` over `ms`, one per round: min, max.
  static std::pair<double, double> cpuRange(Child &c, int32_t id, int ms) {
    double lo = 1e9, hi = -1e9;
    for (int waited = 0; waited < ms; waited += 400) {
      std::string v = answer(c, "pull " + std::to_string(id), "pull id=" + std::to_string(id) + " rc=0 kind=64 value=");
      if (!v.empty()) {
        lo = std::min(lo, std::stod(v));
        hi = std::max(hi, std::stod(v));
      }
      usleep(400000);
    }
    return {lo, hi};
  }
  // Target 91 of aquirer 9: an alarm on this computer's processor load
  // that is Critical for any value, with action 4, whose script's result
  // ("mark ...") the service logs after each run; the record in `r`.
  void writeCriticalCpuAlarm(config::TargetRecord &r) {
    const std::string self = platform::net::hostName();
    const std::string home = root_.path() + "/home/";
    ASSERT_EQ(std::system(("mkdir -p '" + home + "ScriptsActions'").c_str()), 0);
    {
      std::ofstream script(home + "ScriptsActions/mark.js");
      script << "function DoAction(title, host, id, cond, prev) { return 'mark ' + title + ' ' + prev + '>' + cond; }\n";
    }
    {
      platform::registry::Key key;
      platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Notifications", key);
      key.writeString("Notification4File", "mark.js");
      key.writeString("Notification4Language", "JScript");
      key.writeString("Notification4OnHost", "<local>");
      key.writeDword("Notification4OnAttempt", 1);
      key.writeDword("Notification4ReNotifyAfterMins", 180);
    }
    addTarget(9, 91, self, kCpu, kSampleKindUInt64, true, "cpu alarm");
    ASSERT_EQ(config::ReadTargetRecord(91, r), 0);
    r.AlarmOperator = '<';  // Critical below 1000 percent: always
    const uint64_t above = 1000;
    std::memcpy(r.CriticalValue.Value, &above, 8);
    std::memcpy(r.WarningValue.Value, &above, 8);
    r.RefreshRate = 500;
    r.Actions = {{4, config::kActionBackEnd, 1}};
    ASSERT_EQ(config::WriteTargetRecord(91, r), platform::registry::Status::Success);
  }
  bool logged(const std::string &text, int ms = 10000) { return log_->waitFor(text, ms); }
  static void quit(Child &c) {
    EXPECT_TRUE(c.writeLine("quit"));
    EXPECT_EQ(c.wait(40000), 0);
  }

};

TEST_F(PerfAquirerXproc, LocalCountersReachAnotherAppAndFollowTheProcessorLoad) {
  const std::string self = platform::net::hostName();
  addTarget(7, 71, self, kCpu, kSampleKindDouble, false, "cpu");
  addTarget(7, 72, self, kMemory, kSampleKindUInt64, false, "mem");
  addTarget(7, 73, self, kMemory, kSampleKindUInt64, true, "memalarm");
  auto a = start("a1", 2);  // the aquirer app
  auto b = start("b2", 1);
  ASSERT_TRUE(ask(*b, "request 3 7 0", "sent=0"));
  ASSERT_TRUE(logged("\tStarting PerfMon for Aquirer 7\n"));

  // Real values in the second app's view of the rings.
  EXPECT_TRUE(answerUntil(*b, "pull 72", "pull id=72 rc=0 kind=128 value=",
                          [](const std::string &v) { return !v.empty() && std::stoull(v) > 0; }))
      << b->output();
  EXPECT_TRUE(answerUntil(*b, "info 72", "info id=72 text=", [](const std::string &v) {
    return v.rfind("Result :", 0) == 0 && std::stoull(v.substr(8)) > 0;
  })) << b->output();
  EXPECT_TRUE(answerUntil(*b, "pull 71", "pull id=71 rc=0 kind=64 value=", [](const std::string &v) {
    return !v.empty() && std::stod(v) >= 0 && std::stod(v) <= 100;
  })) << b->output();
  // The query collects once as it opens (a rate needs two collections): no
  // round fails, and the alarm target is OK from its first report.
  EXPECT_TRUE(logged("Target 'memalarm' on host '" + self + "' status changed from 'Starting' to 'OK'"));
  EXPECT_EQ(log_->count("to 'Failure'"), 0);

  // A child that keeps every processor busy raises the total.
  std::pair<double, double> before = cpuRange(*b, 71, 2000);
  {
    Child burner("ktperfapp", {"burn", "4"});
    usleep(1200000);
    std::pair<double, double> during = cpuRange(*b, 71, 2000);
    EXPECT_EQ(burner.wait(10000), 0);
    EXPECT_GE(during.second, 50.0) << "before " << before.first << ".." << before.second;
    EXPECT_LE(during.second, 100.0);
    // The counter is the whole machine's: on a machine other work already
    // keeps saturated there is nothing left for the child to raise.
    if (before.first < 95.0) {
      EXPECT_GT(during.second, before.first);
    }
  }

  ASSERT_TRUE(ask(*b, "request 2 7", "sent=0"));
  EXPECT_TRUE(logged("\tAquirerProcPref, Exiting PerfMon for Aquirer 7\n"));
  quit(*b);
  quit(*a);
}

TEST_F(PerfAquirerXproc, AnotherComputerCannotBeConnected) {
  addTarget(8, 81, "far.invalid", kMemory, kSampleKindUInt64, true, "mem");
  addTarget(8, 82, "far.invalid", kCpu, kSampleKindDouble, false, "cpu");
  auto a = start("a1", 2);
  auto b = start("b2", 1);
  ASSERT_TRUE(ask(*b, "request 3 8 0", "sent=0"));
  EXPECT_TRUE(logged("\tPerfMon Aquirer, PerfOpenV2 8, failed to connect to server, will retry, Error: " +
                     kNoMachineText + "\n"));
  EXPECT_TRUE(logged("Target 'mem' on host 'far.invalid' status changed from 'Starting' to 'Failure', info '" +
                     kUnreachable + "'"));
  EXPECT_TRUE(answerUntil(*b, "pull 81", "pull id=81 rc=0 kind=128 value=",
                          [](const std::string &v) { return v == "5"; }))  // Unknown
      << b->output();
  EXPECT_TRUE(answerUntil(*b, "info 81", "info id=81 text=", [](const std::string &v) { return v == kUnreachable; }));
  // The aquirer says each target's outcome in turn: the second one's comes
  // after the first's.
  EXPECT_TRUE(answerUntil(*b, "info 82", "info id=82 text=",
                          [](const std::string &v) { return v == kNoMachineText + " Will try..."; }))
      << answer(*b, "info 82", "info id=82 text=");
  std::string graph = answer(*b, "pull 82", "pull id=82 rc=");
  EXPECT_NE(graph.find(" kind=0 value=0"), std::string::npos) << graph;  // no sample stored
  ASSERT_TRUE(ask(*b, "request 2 8", "sent=0"));
  EXPECT_TRUE(logged("\tAquirerProcPref, Exiting PerfMon for Aquirer 8\n"));
  EXPECT_EQ(log_->count("failed to connect to server"), 1);  // the retries are silent
  quit(*b);
  quit(*a);
}

// An alarm on a rate counter (the processor load, Critical for any value)
// with an action: the service (the aquirer app) runs the action once when
// the alarm first goes Critical. The console's edit of the alarm (its
// aquirer reloaded), a restart of the aquirer and a restart of the service
// while the console keeps the rings each start the counter's query again;
// its first collection has no rate yet. That changes no alarm state and runs
// no action: the alarm never reads Unknown. A restart shows "Stopped" and
// "Starting" in the alarm's history, but the alarm is Critical before and
// after it: no change of what it watches, so the action's result is still
// logged once after the edits and both restarts.
TEST_F(PerfAquirerXproc, ARateAlarmsActionRunsOnceAcrossEditsAndServiceRestarts) {
  const std::string self = platform::net::hostName();
  config::TargetRecord r;
  ASSERT_NO_FATAL_FAILURE(writeCriticalCpuAlarm(r));

  const std::string mark = "Notification Result: mark cpu alarm ";
  auto service = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
  ASSERT_TRUE(logged("ServiceExecutionThread: Service is up and running.", 30000)) << service->output();
  auto console = start("b2", 1);  // holds the rings as a console does
  ASSERT_TRUE(ask(*console, "request 3 9 0", "sent=0"));
  ASSERT_TRUE(logged("Target 'cpu alarm' on host '" + self + "' status changed from 'Starting' to 'Critical'"));
  ASSERT_TRUE(logged(mark, 20000));
  // Rounds that each could have gone wrong: the aquirer has started its
  // query `n` times, and two more rounds have passed since.
  auto settle = [&](const std::string &line, int n) {
    ASSERT_TRUE(kttest::eventually([&] { return log_->count(line) >= n; }, 20000, 50)) << line;
    usleep(2 * 500000 + 300000);
  };
  // The edit: a new warning value stored, the aquirer reloaded, twice.
  for (int edit = 1; edit <= 2; ++edit) {
    const uint64_t warning = 999 - edit;
    std::memcpy(r.WarningValue.Value, &warning, 8);
    ASSERT_EQ(config::WriteTargetRecord(91, r), platform::registry::Status::Success);
    ASSERT_TRUE(ask(*console, "request 4 9", "sent=0"));
    settle("Reloading PerfMon for Aquirer 9", edit);
  }
  EXPECT_EQ(log_->count(mark), 1) << service->output();
  // A restart of the aquirer.
  ASSERT_TRUE(ask(*console, "request 5 9", "sent=0"));
  settle("Starting PerfMon for Aquirer 9", 2);
  // A restart of the service; the console keeps the rings meanwhile.
  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(30000), 0);
  const int ups = log_->count("ServiceExecutionThread: Service is up and running.");
  service = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
  ASSERT_TRUE(kttest::eventually(
      [&] { return log_->count("ServiceExecutionThread: Service is up and running.") > ups; }, 30000, 50))
      << service->output();
  ASSERT_TRUE(ask(*console, "request 3 9 0", "sent=0"));
  settle("Starting PerfMon for Aquirer 9", 3);

  // Each start announced the alarm from "Starting" to "Critical" again; an
  // action started for that would be logged right after the announcement.
  const std::string again = "Target 'cpu alarm' on host '" + self + "' status changed from 'Starting' to 'Critical'";
  ASSERT_TRUE(kttest::eventually([&] { return log_->count(again) >= 3; }, 20000, 50))
      << ::testing::PrintToString(log_->matching("status changed"));
  usleep(2 * 500000 + 300000);
  EXPECT_EQ(log_->count(mark), 1) << ::testing::PrintToString(log_->matching("Notification"));
  EXPECT_EQ(log_->count("Starting Notification Script for Target 'cpu alarm'"), 1);
  // What must not come either is the Unknown of a first collection.
  EXPECT_EQ(log_->count("to 'Failure'"), 0);
  EXPECT_EQ(log_->count(" 0xc0000bc6, The data is not valid."), 0);
  ASSERT_TRUE(ask(*console, "request 2 9", "sent=0"));
  quit(*console);
  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(30000), 0);
}

// The service alone restarted (no other app keeps the maps meanwhile; the
// rings stay while the machine runs): the service starts the alarm's
// aquirer itself from its workspace. The alarm was Critical before the stop
// and is Critical after the start: its history shows "Stopped" between, and
// its action still ran once.
TEST_F(PerfAquirerXproc, ACriticalAlarmsActionRunsOnceAcrossARestartOfTheServiceAlone) {
  const std::string self = platform::net::hostName();
  config::TargetRecord r;
  ASSERT_NO_FATAL_FAILURE(writeCriticalCpuAlarm(r));
  {
    platform::registry::Key cur;
    platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", cur);
    const int32_t numbers[1] = {2};
    cur.writeDword("WorkspaceCount", 1);
    cur.writeBinary("WorkspaceNos", numbers, sizeof numbers);
    cur.writeDword("Workspace2SettingModeOffViewers", 0);
  }
  const std::string mark = "Notification Result: mark cpu alarm ";
  const std::string up = "ServiceExecutionThread: Service is up and running.";
  const std::string critical = "Target 'cpu alarm' on host '" + self + "' status changed from 'Starting' to 'Critical'";
  auto service = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
  ASSERT_TRUE(logged(critical, 30000)) << service->output();
  ASSERT_TRUE(logged(mark, 20000));
  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(30000), 0);
  EXPECT_TRUE(logged("Target 'cpu alarm' on host '" + self + "' status changed from 'Critical' to 'Stopped'"));
  service = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
  ASSERT_TRUE(kttest::eventually([&] { return log_->count(critical) >= 2; }, 30000, 50))
      << ::testing::PrintToString(log_->matching("status changed")) << service->output();
  // Two more rounds: an action started for the start's change would be
  // logged right after its announcement.
  usleep(2 * 500000 + 300000);
  EXPECT_EQ(log_->count(mark), 1) << ::testing::PrintToString(log_->matching("Notification"));
  EXPECT_EQ(log_->count("Starting Notification Script for Target 'cpu alarm'"), 1);
  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(30000), 0);
}

}  // namespace
