// Polling between real apps (tests/ktpollapp): targets written through the
// console's store, an aquirer started by another app's request, samples
// pulled from the ring by that app, summary files, alarm changes announced
// with their log line and their 1320-byte message to every app, and the
// control requests through the server pipe.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "console/config/aquirer_lists.h"
#include "console/config/target_record.h"
#include "core/summary_file.h"
#include "platform/registry.h"
#include "tests/child_lines.h"
#include "tests/fake_aquirer.h"
#include "tests/log_reader.h"
#include "tests/polled_target.h"
#include "tests/test_root.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;

using kttest::eventually;

class PollingXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    platform::registry::Key key;
    platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Notifications", key);
  }

  static void addTarget(int32_t aquirerId, int32_t id, const char *title, bool alarm, bool master) {
    kttest::AddPolledTarget(aquirerId, id, title, alarm, master);
  }

  std::unique_ptr<Child> start(const std::string &window, int kind, const std::string &extra = "") {
    std::vector<std::string> args{window, std::to_string(kind)};
    if (!extra.empty()) args.push_back(extra);
    auto c = std::make_unique<Child>("ktpollapp", args);
    EXPECT_TRUE(c->waitForLine("ready")) << c->output();
    EXPECT_NE(c->output().find("startup=0\n"), std::string::npos) << c->output();
    return c;
  }
  static bool ask(Child &c, const std::string &cmd, const std::string &answer, int ms = 20000) {
    return c.writeLine(cmd) && c.waitForLine(answer, ms);
  }
  // Asks `cmd` until the answer is `answer` (bounded).
  static bool askUntil(Child &c, const std::string &cmd, const std::string &answer, int ms = 10000) {
    return kttest::AskUntil(c, cmd, answer, ms);
  }
  static bool seen(Child &c, const std::string &line, int ms = 10000) { return kttest::SeenLine(c, line, ms); }
  bool logged(const std::string &text, int ms = 10000) { return log_->waitFor("\t" + text + "\n", ms); }
  // How often `line` stands in the child's output so far.
  static size_t lines(const Child &c, const std::string &line) {
    const std::string all = "\n" + c.output(), key = "\n" + line + "\n";
    size_t n = 0;
    for (size_t p = all.find(key); p != std::string::npos; p = all.find(key, p + 1)) ++n;
    return n;
  }
  // Waits (bounded) until `line` stood `n` times in the child's output.
  static bool seenTimes(Child &c, const std::string &line, size_t n, int ms = 20000) {
    return eventually([&] {
      c.waitForLine("", 10);
      return lines(c, line) >= n;
    }, ms);
  }
  static void quit(Child &c) {
    EXPECT_TRUE(c.writeLine("quit"));
    EXPECT_EQ(c.wait(40000), 0);
  }

  struct Notice {
    int32_t targetId;
    double condition;
    std::string host;
    int32_t count;
    int64_t roundTime;
    std::string info;
    uint32_t workspace;
  };
  // The notifications a child printed, read at the table's offsets.
  static std::vector<Notice> notices(const Child &c) {
    std::vector<Notice> out;
    const std::string key = "notify len=1320 hex=";
    std::string all = c.output();
    for (size_t p = all.find(key); p != std::string::npos; p = all.find(key, p + 1)) {
      std::string hex = all.substr(p + key.size(), 2640);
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
      out.push_back(n);
    }
    return out;
  }

};

// The line says the target's info text as every app shows it (the sample's
// "Result :<value>"), which its notification carries too.
std::string changeLine(const char *from, const char *to, const char *info) {
  return std::string("Target 'temp' on host '127.0.0.1' status changed from '") + from + "' to '" + to + "', info '" +
         info + "', TargetID {42}";
}

TEST_F(PollingXproc, SamplesReachAnotherAppAndAlarmsReachEveryApp) {
  addTarget(4, 41, "ifIn", false, true);
  addTarget(4, 42, "temp", true, false);
  kttest::setFakeValue(41, "1234");
  kttest::setFakeValue(42, "10");
  auto a = start("a1", 2);  // the aquirer app
  auto b = start("b2", 1);
  ASSERT_TRUE(ask(*b, "request 3 4 0", "sent=0"));
  ASSERT_TRUE(logged("AquirerProcSNMP, Starting SNMP for Aquirer 4"));

  // The second app reads the samples from its own view of the ring.
  EXPECT_TRUE(askUntil(*b, "pull 41", "pull id=41 rc=0 kind=128 value=1234")) << b->output();
  kttest::setFakeValue(41, "1240");
  EXPECT_TRUE(askUntil(*b, "pull 41", "pull id=41 rc=0 kind=128 value=1240")) << b->output();
  EXPECT_TRUE(seen(*b, "graph id=41 state=1"));

  // OK -> Warning -> Critical -> OK.
  ASSERT_TRUE(logged(changeLine("Starting", "OK", "Result :10")));
  kttest::setFakeValue(42, "85");
  ASSERT_TRUE(logged(changeLine("OK", "Warning", "Result :85")));
  kttest::setFakeValue(42, "95");
  ASSERT_TRUE(logged(changeLine("Warning", "Critical", "Result :95")));
  kttest::setFakeValue(42, "10");
  ASSERT_TRUE(logged(changeLine("Critical", "OK", "Result :10")));
  EXPECT_EQ(log_->count(changeLine("Warning", "Critical", "Result :95")), 1);
  for (const std::string &l : log_->matching(changeLine("OK", "Warning", "Result :85"))) EXPECT_EQ(l.rfind("Info\tAlarm\t", 0), 0u);

  // Every app got the same five announcements (with "Stopped" -> "Starting").
  const double conditions[] = {4, 0, 2, 1, 0};
  const char *infos[] = {"Starting", "Result :10", "Result :85", "Result :95", "Result :10"};
  for (Child *c : {a.get(), b.get()}) {
    ASSERT_TRUE(eventually([&] {
      c->waitForLine("", 10);
      return notices(*c).size() >= 5;
    }));
    std::vector<Notice> got = notices(*c);
    ASSERT_EQ(got.size(), 5u) << c->output();
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].targetId, 42);
      EXPECT_EQ(got[k].condition, conditions[k]) << k;
      EXPECT_EQ(got[k].host, "127.0.0.1");
      EXPECT_EQ(got[k].info, infos[k]) << k;
      EXPECT_EQ(got[k].workspace, 3u);
      if (k > 0) {
        EXPECT_GT(got[k].roundTime, 0);
      }
    }
  }

  // The alarm summary holds every condition, newest first; the graph
  // target's summary files exist at their fixed size.
  EXPECT_TRUE(ask(*b, "alarmsum 42 5", "alarmsum id=42 0 1 2 0 4")) << b->output();
  struct stat st;
  ASSERT_EQ(stat((summary::targetFolder(41) + "/Summary1.vhg").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 8644);

  ASSERT_TRUE(ask(*b, "request 2 4", "sent=0"));
  EXPECT_TRUE(logged(changeLine("OK", "Stopped", "Result :10")));
  EXPECT_TRUE(seen(*b, "graph id=41 state=2"));
  EXPECT_TRUE(logged("AquirerProcSNMP, Exiting SNMP for Aquirer 4"));
  quit(*b);
  quit(*a);
}

// An aquirer app whose open-file limit cannot hold every aquirer starts
// those that fit (two descriptors each beside a reserve of 128) and says so
// in one line naming the count and the limit that would run them all.
TEST_F(PollingXproc, StartAllStartsTheAquirersTheOpenFileLimitHolds) {
  for (int32_t aquirer = 1; aquirer <= 40; ++aquirer) addTarget(aquirer, 100 + aquirer, "ifIn", false, true);
  kttest::setFakeValue(136, "1");
  auto a = start("a1", 2, "nofile=200");
  auto b = start("b2", 1);
  ASSERT_TRUE(ask(*b, "request 9", "sent=0"));
  EXPECT_TRUE(logged("AquirerStartAll: the open-file limit of 200 holds 36 of the 40 aquirers; only 36 are started. "
                     "A limit of 208 runs them all."));
  EXPECT_TRUE(logged("AquirerProcSNMP, Starting SNMP for Aquirer 36"));
  EXPECT_TRUE(askUntil(*b, "pull 136", "pull id=136 rc=0 kind=128 value=1")) << b->output();
  for (int32_t aquirer = 37; aquirer <= 40; ++aquirer)
    EXPECT_EQ(log_->count("Starting SNMP for Aquirer " + std::to_string(aquirer) + "\n"), 0) << aquirer;
  quit(*b);
  quit(*a);
}

TEST_F(PollingXproc, ControlRequestsThroughTheServerPipe) {
  addTarget(6, 61, "load", false, true);
  kttest::setFakeValue(61, "1");
  auto a = start("a1", 2);
  auto b = start("b2", 1);
  // What went on, for a failure: the aquirer's log lines and b's answers.
  const auto story = [&] {
    std::string out;
    for (const std::string &l : log_->matching("Aquirer 6")) out += l;
    return out + "--- b:\n" + b->output();
  };
  // Start in five-minute mode: one round, then a long wait.
  ASSERT_TRUE(ask(*b, "request 3 6 1", "sent=0"));
  ASSERT_TRUE(logged("AquirerProcSNMP, Starting SNMP for Aquirer 6"));
  kttest::setFakeValue(61, "2");
  ASSERT_TRUE(ask(*b, "request 11 6", "sent=0"));  // immediate check
  EXPECT_TRUE(askUntil(*b, "pull 61", "pull id=61 rc=0 kind=128 value=2")) << story();
  ASSERT_TRUE(ask(*b, "request 12 6 0", "sent=0"));  // mode 0
  EXPECT_TRUE(logged("Aquirer 6 changing mode, OldMode 1, NewMode 0, RefreshRate: 300"));
  ASSERT_TRUE(ask(*b, "request 4 6", "sent=0"));
  EXPECT_TRUE(logged("AquirerProcSNMP, Reloading SNMP for Aquirer 6"));
  ASSERT_TRUE(ask(*b, "request 5 6", "sent=0"));
  EXPECT_TRUE(logged("RestartAquirerThread: Aquirer 6 restarted."));
  // A stop that came before the new thread found its targets would end it
  // at its start, without its exit line: wait for its graph start. The
  // value in the ring proves nothing, the old thread put it there.
  EXPECT_TRUE(seenTimes(*b, "graph id=61 state=1", 2)) << b->output();
  EXPECT_TRUE(askUntil(*b, "pull 61", "pull id=61 rc=0 kind=128 value=2")) << story();
  ASSERT_TRUE(ask(*b, "request 1 61 3", "sent=0"));  // stop through the target
  // The restart's end of the old thread, and this one.
  EXPECT_TRUE(eventually([&] { return log_->count("AquirerProcSNMP, Exiting SNMP for Aquirer 6") == 2; }));

  // Start-all twice: the second finds it running and starts no other thread.
  ASSERT_TRUE(ask(*b, "request 9", "sent=0"));
  ASSERT_TRUE(ask(*b, "request 9", "sent=0"));
  EXPECT_TRUE(logged("Aquirer 6 already runs (AquirerSeqID 0), not started again"));
  EXPECT_TRUE(eventually([&] { return log_->count("AquirerProcSNMP, Starting SNMP for Aquirer 6") == 3; }));
  EXPECT_EQ(log_->count("AquirerProcSNMP, Starting SNMP for Aquirer 6"), 3);
  EXPECT_TRUE(seenTimes(*b, "graph id=61 state=1", 3)) << b->output();
  EXPECT_TRUE(askUntil(*b, "pull 61", "pull id=61 rc=0 kind=128 value=2")) << story();
  ASSERT_TRUE(ask(*b, "request 6", "sent=0"));
  EXPECT_TRUE(logged("SignalAllAquirerStop, signal 0 sent to Aquirer 6 (AquirerSeqID 0)"));
  EXPECT_TRUE(eventually([&] { return log_->count("AquirerProcSNMP, Exiting SNMP for Aquirer 6") == 3; }));

  // Stop-all with abandon: the graph gets no stop message.
  ASSERT_TRUE(ask(*b, "request 9", "sent=0"));
  EXPECT_TRUE(eventually([&] { return log_->count("AquirerProcSNMP, Starting SNMP for Aquirer 6") == 4; }));
  EXPECT_TRUE(seenTimes(*b, "graph id=61 state=1", 4)) << b->output();
  EXPECT_TRUE(askUntil(*b, "pull 61", "pull id=61 rc=0 kind=128 value=2")) << story();
  // Every stop before has announced itself by now: the third thread's
  // exit line came after its graph stop was sent.
  const size_t stops = lines(*b, "graph id=61 state=2");
  ASSERT_TRUE(ask(*b, "request 7", "sent=0"));
  EXPECT_TRUE(eventually([&] { return log_->count("AquirerProcSNMP, Exiting SNMP for Aquirer 6") == 4; }));
  EXPECT_TRUE(logged("StopAllThreads, Signal 0 sent to Aquirer 6 (AquirerSeqID 0)"));
  size_t after = 0;
  for (size_t p = b->output().find("graph id=61 state=2"); p != std::string::npos;
       p = b->output().find("graph id=61 state=2", p + 1))
    ++after;
  EXPECT_EQ(after, stops);
  quit(*b);
  quit(*a);
}

}  // namespace
