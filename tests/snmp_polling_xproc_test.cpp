// The SNMP aquirer between real apps and a real snmpd on loopback: targets
// written through the console's store, the aquirer started by another app's
// request, its samples pulled from the ring by that app, the alarm changes
// logged and announced to every app, and what a stopped agent or a wrong
// community does to the targets and how they recover.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "console/config/aquirer_lists.h"
#include "console/config/target_record.h"
#include "core/summary_file.h"
#include "platform/registry.h"
#include "tests/child_lines.h"
#include "tests/log_reader.h"
#include "tests/snmpd_fixture.h"
#include "tests/test_root.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
using kttest::SnmpAgent;

constexpr const char *kTimedOut = "Error during request; Error:40 (SNMP Request Timed-Out)";

SampleValueStruct intSample(uint64_t v) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, 8);
  s.Kind = kSampleKindUInt64;
  return s;
}

using kttest::eventually;

// One alarm notification, read at the offsets of the 1320-byte record.
struct Notice {
  int32_t targetId;
  double condition;
  std::string host;
  int32_t count;
  int64_t roundTime;
  std::string info;
  uint32_t workspace;
};

std::vector<Notice> notices(const Child &c, int32_t targetId) {
  std::vector<Notice> out;
  const std::string key = "notify len=1320 hex=";
  std::string all = c.output();
  for (size_t p = all.find(key); p != std::string::npos; p = all.find(key, p + 1)) {
    std::string hex = all.substr(p + key.size(), 2640);
    if (hex.size() < 2640) break;
    std::vector<uint8_t> b(1320);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    Notice n;
    std::memcpy(&n.targetId, &b[0], 4);
    std::memcpy(&n.condition, &b[8], 8);
    n.host = reinterpret_cast<const char *>(&b[16]);
    std::memcpy(&n.count, &b[276], 4);
    std::memcpy(&n.roundTime, &b[280], 8);
    n.info = reinterpret_cast<const char *>(&b[288]);
    std::memcpy(&n.workspace, &b[1312], 4);
    if (n.targetId == targetId) out.push_back(n);
  }
  return out;
}

class SnmpPollingXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    platform::registry::Key key;
    platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Notifications", key);
  }

  // A target of aquirer `aquirerId` on the test's agent, written as the
  // console's wizard does: warning above 80, critical above 90. Its 1 s
  // time-out leaves room for a loaded machine (the rounds against a stopped
  // agent wait it out, with its one retry).
  void addTarget(int32_t aquirerId, int32_t id, const char *title, bool alarm, const std::string &suffix,
                 const char *community = "public", int timeout = 1000) {
    config::TargetRecord r;
    r.MasterId = masterId_ == 0 ? -1 : masterId_;
    if (masterId_ == 0) masterId_ = id;
    r.Workspace = 3;
    r.ValueKind = kSampleKindUInt64;
    r.SourceType = config::kSourceSnmp;
    r.Role = alarm ? 1 : 0;
    r.GraphType = 1;
    r.Timeout = timeout;
    r.RefreshRate = 300;
    config::SetText(r.Host, agent_.address().c_str());
    config::SetText(r.Community, community);
    // A suffix below the agent's base (the values script's objects), or a
    // whole identifier.
    const std::string objectId = suffix.starts_with(".") ? suffix : SnmpAgent::oid(suffix);
    config::SetText(r.ObjectId, objectId.c_str());
    r.HistorySize = 360;
    r.WarningValue = intSample(80);
    r.CriticalValue = intSample(90);
    r.AlarmOperator = '>';
    r.AquirerId = aquirerId;
    config::SetText(r.Title, title);
    ASSERT_EQ(config::WriteTargetRecord(id, r), platform::registry::Status::Success);
    ASSERT_TRUE(config::AddTargetToThread(aquirerId, id));
  }
  // Rewrites the community of target `id` through the store.
  static void setCommunity(int32_t id, const char *community) {
    config::TargetRecord r;
    ASSERT_EQ(config::ReadTargetRecord(id, r), 0);
    config::SetText(r.Community, community);
    ASSERT_EQ(config::WriteTargetRecord(id, r), platform::registry::Status::Success);
  }

  void setValues(int temp, int traffic) {
    agent_.setValues({{"1.0", "gauge", std::to_string(traffic)}, {"2.0", "integer", std::to_string(temp)}});
  }

  std::unique_ptr<Child> start(const std::string &window, int kind) {
    auto c = std::make_unique<Child>("ktpollapp", std::vector<std::string>{window, std::to_string(kind), "snmp"});
    EXPECT_TRUE(c->waitForLine("ready")) << c->output();
    EXPECT_NE(c->output().find("startup=0\n"), std::string::npos) << c->output();
    return c;
  }
  static bool ask(Child &c, const std::string &cmd, const std::string &answer, int ms = 20000) {
    return c.writeLine(cmd) && c.waitForLine(answer, ms);
  }
  static bool askUntil(Child &c, const std::string &cmd, const std::string &answer, int ms = 60000) {
    return kttest::AskUntil(c, cmd, answer, ms);
  }
  static bool seen(Child &c, const std::string &line, int ms = 10000) { return kttest::SeenLine(c, line, ms); }
  bool logged(const std::string &text, int ms = 60000) { return log_->waitFor("\t" + text + "\n", ms); }
  static void quit(Child &c) {
    EXPECT_TRUE(c.writeLine("quit"));
    EXPECT_EQ(c.wait(40000), 0);
  }
  // A change line up to its info text (which `info` ends, when given).
  std::string changeLine(const char *from, const char *to, const char *info = nullptr, int32_t id = 52) {
    std::string line = "Target 'temp' on host '" + agent_.address() + "' status changed from '" + from + "' to '" +
                       to + "', info '";
    if (info != nullptr) line += std::string(info) + "', TargetID {" + std::to_string(id) + "}";
    return line;
  }
  bool changed(const char *from, const char *to, const char *info = nullptr) {
    return log_->waitFor("\t" + changeLine(from, to, info), 60000);
  }
  // Each change line says what the windows show of target 52 at that change:
  // the condition's word as the Alarm List and Properties say it, and the
  // info text every app reads from the target's slot, which the
  // notifications carry. The words are the windows' own table.
  void expectLinesSayWhatIsShown(const std::vector<Notice> &got) {
    static const char *const kShown[] = {"OK", "Critical", "Warning", "Stopped", "Starting", "Failure"};
    const std::string head = "Target 'temp' on host '" + agent_.address() + "' status changed from '";
    log_->waitForCount(head, static_cast<int>(got.size()), 20000);
    const std::vector<std::string> lines = log_->matching(head);
    ASSERT_GE(lines.size(), got.size());
    for (size_t k = 0; k < got.size(); ++k) {
      const int code = static_cast<int>(got[k].condition);
      ASSERT_TRUE(code >= 0 && code <= 5) << code;
      const std::string said = std::string("' to '") + kShown[code] + "', info '" + got[k].info + "', TargetID {52}";
      EXPECT_NE(lines[k].find(said), std::string::npos) << lines[k] << "\nthe windows show: " << said;
    }
  }
  // Waits until `c` printed `n` notifications of target `id`.
  static std::vector<Notice> waitNotices(Child &c, int32_t id, size_t n) {
    eventually([&] {
      c.waitForLine("", 10);
      return notices(c, id).size() >= n;
    }, 60000);
    return notices(c, id);
  }

  SnmpAgent agent_;
  int32_t masterId_ = 0;  // the first target written
};

TEST_F(SnmpPollingXproc, SamplesReachAnotherAppAndAlarmsReachEveryApp) {
  setValues(10, 1234);
  ASSERT_TRUE(agent_.start("public")) << agent_.log();
  addTarget(5, 51, "ifIn", false, "1.0");
  addTarget(5, 52, "temp", true, "2.0");
  auto a = start("a1", 2);  // the aquirer app
  auto b = start("b2", 1);
  ASSERT_TRUE(ask(*b, "request 3 5 0", "sent=0"));
  ASSERT_TRUE(logged("AquirerProcSNMP, Starting SNMP for Aquirer 5"));

  // The other app reads the agent's values from its own view of the ring.
  EXPECT_TRUE(askUntil(*b, "pull 51", "pull id=51 rc=0 kind=128 value=1234")) << b->output();
  EXPECT_TRUE(askUntil(*b, "info 51", "info id=51 text=Result :1234")) << b->output();
  setValues(10, 1240);
  EXPECT_TRUE(askUntil(*b, "pull 51", "pull id=51 rc=0 kind=128 value=1240")) << b->output();
  EXPECT_TRUE(seen(*b, "graph id=51 state=1"));

  // OK -> Warning -> Critical -> OK as the agent's value crosses the thresholds.
  ASSERT_TRUE(changed("Starting", "OK", "Result :10"));
  setValues(85, 1240);
  ASSERT_TRUE(changed("OK", "Warning", "Result :85"));
  setValues(95, 1240);
  ASSERT_TRUE(changed("Warning", "Critical", "Result :95"));
  setValues(10, 1240);
  ASSERT_TRUE(changed("Critical", "OK", "Result :10"));
  EXPECT_EQ(log_->count(changeLine("Warning", "Critical")), 1);
  for (const std::string &l : log_->matching(changeLine("OK", "Warning"))) EXPECT_EQ(l.rfind("Info\tAlarm\t", 0), 0u);

  const double conditions[] = {4, 0, 2, 1, 0};
  const char *infos[] = {"Starting", "Result :10", "Result :85", "Result :95", "Result :10"};
  // A change is announced before the count restarts: each carries the
  // count of the condition it leaves.
  const int32_t counts[] = {0, 0, 0, 1, 1};
  for (Child *c : {a.get(), b.get()}) {
    std::vector<Notice> got = waitNotices(*c, 52, 5);
    ASSERT_EQ(got.size(), 5u) << c->output();
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].condition, conditions[k]) << k;
      EXPECT_EQ(got[k].host, agent_.address());
      EXPECT_EQ(got[k].info, infos[k]) << k;
      EXPECT_EQ(got[k].workspace, 3u);
      EXPECT_EQ(got[k].count, counts[k]) << k;
      if (k > 0) {
        EXPECT_GT(got[k].roundTime, 0);
      }
    }
  }
  expectLinesSayWhatIsShown(waitNotices(*b, 52, 5));

  // The alarm summary holds every condition, newest first; the graph
  // target's summary files are there at their fixed size.
  EXPECT_TRUE(ask(*b, "alarmsum 52 5", "alarmsum id=52 0 1 2 0 4")) << b->output();
  struct stat st;
  for (int level = 1; level <= 4; ++level) {
    ASSERT_EQ(stat((summary::targetFolder(51) + "/Summary" + std::to_string(level) + ".vhg").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 8644);
  }

  ASSERT_TRUE(ask(*b, "request 2 5", "sent=0"));
  EXPECT_TRUE(changed("OK", "Stopped"));
  EXPECT_TRUE(seen(*b, "graph id=51 state=2"));
  EXPECT_TRUE(logged("AquirerProcSNMP, SNMP Aquirer stopping, received stop request, Aquirer 5"));
  EXPECT_TRUE(logged("AquirerProcSNMP, Exiting SNMP for Aquirer 5"));
  quit(*b);
  quit(*a);
}

TEST_F(SnmpPollingXproc, StoppedAgentAndWrongCommunityTurnTargetsToFailureUntilTheyRecover) {
  setValues(10, 1234);
  ASSERT_TRUE(agent_.start("public")) << agent_.log();
  addTarget(5, 52, "temp", true, "2.0");
  addTarget(5, 51, "ifIn", false, "1.0");
  auto a = start("a1", 2);
  auto b = start("b2", 1);
  ASSERT_TRUE(ask(*b, "request 3 5 0", "sent=0"));
  ASSERT_TRUE(changed("Starting", "OK"));

  // The agent stops: every round times out after the one retry; the alarm
  // target turns Failure, both targets show the request's error text, and the
  // announcement carries that text.
  agent_.stop();
  ASSERT_TRUE(changed("OK", "Failure"));
  EXPECT_TRUE(askUntil(*b, "info 52", std::string("info id=52 text=") + kTimedOut)) << b->output();
  EXPECT_TRUE(askUntil(*b, "info 51", std::string("info id=51 text=") + kTimedOut)) << b->output();
  EXPECT_TRUE(askUntil(*b, "pull 52", "pull id=52 rc=0 kind=128 value=5")) << b->output();
  EXPECT_EQ(log_->count(changeLine("OK", "Failure")), 1);  // a change, announced once

  // The agent returns at the same address: the next round recovers.
  ASSERT_TRUE(agent_.start("public")) << agent_.log();
  ASSERT_TRUE(changed("Failure", "OK", "Result :10"));
  EXPECT_TRUE(askUntil(*b, "info 51", "info id=51 text=Result :1234")) << b->output();

  // A wrong community: the agent drops the requests unanswered, as if it
  // were not there. A reload reads the community again.
  setCommunity(52, "not-the-community");
  ASSERT_TRUE(ask(*b, "request 4 5", "sent=0"));
  ASSERT_TRUE(logged("AquirerProcSNMP, Reloading SNMP for Aquirer 5"));
  ASSERT_TRUE(eventually([&] { return log_->count(changeLine("OK", "Failure")) == 2; }, 60000));
  EXPECT_TRUE(askUntil(*b, "info 52", std::string("info id=52 text=") + kTimedOut)) << b->output();
  setCommunity(52, "public");
  ASSERT_TRUE(ask(*b, "request 4 5", "sent=0"));
  ASSERT_TRUE(eventually([&] { return log_->count(changeLine("Failure", "OK")) == 2; }, 60000));

  // Every app got the same announcements: Starting, OK, Failure, OK,
  // Failure, OK; a Failure carries the error text, not the last value.
  const double conditions[] = {4, 0, 5, 0, 5, 0};
  for (Child *c : {a.get(), b.get()}) {
    std::vector<Notice> got = waitNotices(*c, 52, 6);
    ASSERT_EQ(got.size(), 6u) << c->output();
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].condition, conditions[k]) << k;
      EXPECT_EQ(got[k].host, agent_.address());
      EXPECT_EQ(got[k].workspace, 3u);
      if (k == 2) {
        // The agent may still answer the request in flight while it stops.
        EXPECT_EQ(got[k].info.rfind("Error during request; ", 0), 0u) << got[k].info;
      } else if (k == 4) {
        EXPECT_EQ(got[k].info, kTimedOut);
      } else if (k > 0) {
        EXPECT_EQ(got[k].info, "Result :10") << k;
      }
      // Leaving Unknown carries the number of failed rounds.
      if (k == 3 || k == 5) {
        EXPECT_GE(got[k].count, 1) << k;
      } else {
        EXPECT_EQ(got[k].count, 0) << k;
      }
    }
  }
  expectLinesSayWhatIsShown(waitNotices(*b, 52, 6));
  EXPECT_TRUE(ask(*b, "alarmsum 52 6", "alarmsum id=52 0 5 0 5 0 4")) << b->output();
  quit(*b);
  quit(*a);
}

// Two hundred SNMP aquirers in a service whose descriptor limit is 1 024,
// hard and soft: an aquirer holds no store connection between its rounds,
// so every one starts, reads its targets and reports its alarm target OK
// (the summary writer keeps at most an eighth of the limit open).
TEST_F(SnmpPollingXproc, TwoHundredAquirersRunUnderADescriptorLimitOf1024) {
  // Two hundred aquirers ask all the time: snmpd serves the value itself, with no
  // script behind it to keep up on a loaded machine.
  const std::string fixed = ".1.3.6.1.4.1.8072.9999.9998.2.0";
  agent_.setExtraConfig("override " + fixed + " integer 10\n");
  ASSERT_TRUE(agent_.start("public")) << agent_.log();
  constexpr int kAquirers = 200;
  {
    platform::registry::Transaction tx(platform::registry::Hive::User);
    for (int i = 0; i < kAquirers; ++i) {
      masterId_ = 0;  // each target leads its own aquirer
      addTarget(100 + i, 1000 + i, ("t" + std::to_string(i)).c_str(), true, fixed);
    }
    ASSERT_EQ(tx.commit(), platform::registry::Status::Success);
  }
  platform::registry::Key cur;
  platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", cur);
  const int32_t workspace = 3;
  cur.writeDword("WorkspaceCount", 1);
  cur.writeBinary("WorkspaceNos", &workspace, 4);
  cur.writeDword("Workspace3SettingModeOffViewers", 0);
  Child service("/bin/sh", {"-c", "ulimit -n 1024 && exec \"$0\" /debug", kttest::binPath("KeltraneService")});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000));
  EXPECT_EQ(log_->waitForCount("status changed from 'Starting' to 'OK'", kAquirers, 90000), kAquirers);
  EXPECT_EQ(log_->count("Starting SNMP for Aquirer"), kAquirers);
  EXPECT_EQ(log_->count("has zero Targets"), 0);
  EXPECT_EQ(log_->count("cannot read its targets"), 0);
  EXPECT_EQ(log_->count("Error during Open"), 0);
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(60000), 0);
}

}  // namespace
