// Remote targets end to end, every party a real process on loopback:
// KeltraneService is the aquirer app with the passive listeners; the real
// "Remote /debug" agent logs on, reports "Ready", and the service starts the
// aquirers of its host through the server pipe; the agent runs the script
// targets and the test plug-in and feeds their values; ktpollapp (a desk-band
// kind app) reads the rings and prints every alarm message; ktapp watches for
// a lost aquirer app and takes the role when the service is killed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "console/config/aquirer_lists.h"
#include "console/config/target_record.h"
#include "core/shared_app_table.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/agent_setup.h"
#include "tests/child_lines.h"
#include "tests/log_reader.h"
#include "tests/eventually.h"
#include "tests/test_root.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
namespace reg = platform::registry;
using Clock = std::chrono::steady_clock;

constexpr const char *kSecret = "e2e secret";
constexpr const char *kAgent = "agent-7";

SampleValueStruct intSample(uint64_t v) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, 8);
  s.Kind = kSampleKindUInt64;
  return s;
}

size_t countOf(const std::string &all, const std::string &text) {
  size_t n = 0;
  for (size_t p = all.find(text); p != std::string::npos; p = all.find(text, p + 1)) ++n;
  return n;
}

struct Notice {
  int32_t targetId;
  double condition;
  std::string host;
  uint32_t workspace;
};

// The alarm messages ktpollapp printed, read at the record's offsets.
std::vector<Notice> notices(const Child &c) {
  std::vector<Notice> out;
  const std::string key = "notify len=1320 hex=";
  const std::string all = c.output();
  for (size_t p = all.find(key); p != std::string::npos; p = all.find(key, p + 1)) {
    const std::string hex = all.substr(p + key.size(), 2640);
    if (hex.size() < 2640) break;
    std::vector<uint8_t> b(1320);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    Notice n;
    std::memcpy(&n.targetId, &b[0], 4);
    std::memcpy(&n.condition, &b[8], 8);
    n.host = reinterpret_cast<const char *>(&b[16]);
    std::memcpy(&n.workspace, &b[1312], 4);
    out.push_back(n);
  }
  return out;
}

// The conditions announced for `targetId`, in order.
std::vector<int> conditionsOf(const Child &c, int32_t targetId) {
  std::vector<int> out;
  for (const Notice &n : notices(c))
    if (n.targetId == targetId) out.push_back(static_cast<int>(n.condition));
  return out;
}

class RemoteE2E : public kttest::XprocTest {
 protected:
  void SetUp() override {
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    home_ = root_.path() + "/home/";
    mkdir(home_.c_str(), 0700);
    mkdir((home_ + "ScriptsTargets").c_str(), 0700);
    port_ = kttest::FreePortPair();
    ASSERT_NE(port_, 0);
    kttest::WritePassiveSettings(port_, kSecret);
    reg::Key notes;
    reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Notifications", notes);
  }

  // The workspace (number 4, viewers' mode 0) that every target lies on.
  static void defineWorkspace() {
    reg::Key cur;
    reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur);
    const int32_t numbers[1] = {4};
    cur.writeDword("WorkspaceCount", 1);
    cur.writeBinary("WorkspaceNos", numbers, sizeof numbers);
    cur.writeDword("Workspace4SettingModeOffViewers", 0);
  }

  // A target of a remote aquirer served by the agent kAgent, written as the
  // console's wizard writes it.
  static void addTarget(int32_t aquirerId, int32_t id, const std::string &title, config::TargetSourceType source,
                        uint8_t valueKind, int32_t output, bool alarm, bool master, const std::string &script,
                        const std::string &language, const std::vector<std::string> &args,
                        const std::string &remoteHost = kAgent) {
    config::TargetRecord r;
    r.MasterId = master ? -1 : 0;
    r.Workspace = 4;
    r.ValueKind = valueKind;
    r.SourceType = static_cast<uint8_t>(source);
    r.Role = alarm ? 1 : 0;
    r.GraphType = 1;
    r.Timeout = 10000;
    r.RefreshRate = 1000;
    config::SetText(r.Host, "127.0.0.1");
    config::SetText(r.RemoteHost, remoteHost);
    config::SetText(r.ScriptFile, script);
    config::SetText(r.ScriptLanguage, language);
    for (size_t i = 0; i < args.size() && i < 6; ++i) config::SetText(r.ScriptArgs[i], args[i]);
    r.ScriptOutput = output;
    r.HistorySize = 360;
    r.WarningValue = intSample(80);
    r.CriticalValue = intSample(90);
    r.AlarmOperator = '>';
    r.AquirerId = aquirerId;
    r.GraphId = -1;
    config::SetText(r.Title, title);
    ASSERT_EQ(config::WriteTargetRecord(id, r), reg::Status::Success);
    ASSERT_TRUE(config::AddTargetToThread(aquirerId, id));
  }

  // Aquirer 5: a remote script whose two values come from the file `level_`
  // (target 50 a graph of the first, target 51 an alarm on the second).
  // Aquirer 7: the test plug-in "GPS" with the values 12.5 and -3.25
  // (targets 70 and 71, graphs).
  void defineTargets() {
    defineWorkspace();
    level_ = root_.path() + "/level";
    setLevel("12.5\t10");
    std::ofstream(home_ + "ScriptsTargets/level.sh", std::ios::binary)
        << "main() {\r\n  cat '" << level_ << "'\r\n}\r\n";
    addTarget(5, 50, "remote graph", config::kSourceScriptRemote, kSampleKindDouble, 0, false, true, "level.sh",
              "Shell", {"<Host>"});
    addTarget(5, 51, "remote alarm", config::kSourceScriptRemote, kSampleKindUInt64, 1, true, false, "level.sh",
              "Shell", {"<Host>"});
    addTarget(7, 70, "gps first", config::kSourceModuleRemote, kSampleKindDouble, 0, false, true, "GPS", "Module",
              {"12.5", "-3.25"});
    addTarget(7, 71, "gps second", config::kSourceModuleRemote, kSampleKindDouble, 1, false, false, "GPS", "Module",
              {"12.5", "-3.25"});
  }

  void setLevel(const std::string &text) {
    const std::string next = level_ + ".new";
    std::ofstream(next, std::ios::binary) << text << "\n";
    rename(next.c_str(), level_.c_str());
  }

  // The agent's settings: this computer's listeners, the shared secret, its
  // name, and the shell for "Shell" scripts.
  void writeAgentSettings() { kttest::WriteAgentSettings(port_, kSecret, kAgent, "main\\n"); }

  std::unique_ptr<Child> startService() {
    auto c = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
    EXPECT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000));
    return c;
  }

  // The agent, with the test plug-in in its Modules folder, run in the root.
  std::unique_ptr<Child> startAgent() {
    EXPECT_TRUE(kttest::InstallTestPlugin());
    auto c = kttest::StartAgentIn(root_.path());
    EXPECT_NE(c, nullptr);
    return c;
  }

  // Asks ktpollapp for the newest item of a target's ring until `ok` holds
  // for its value (bounded); the last answer's raw value.
  template <typename F>
  bool pullUntil(Child &app, int32_t targetId, F ok, int ms = 30000) {
    const std::string head = "pull id=" + std::to_string(targetId) + " rc=0 kind=";
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
      app.writeLine("pull " + std::to_string(targetId));
      for (std::string line = app.nextLine(500); !line.empty(); line = app.nextLine(50)) {
        if (line.rfind(head, 0) != 0) continue;
        const size_t v = line.find(" value=");
        const int kind = std::atoi(line.c_str() + head.size());
        const uint64_t raw = std::strtoull(line.c_str() + v + 7, nullptr, 10);
        if (ok(kind, raw)) return true;
      }
      for (Child *c : children_)
        if (c != &app) while (!c->nextLine(1).empty()) {
          }
    }
    return false;
  }
  static bool isDouble(int kind, uint64_t raw, double want) {
    double d;
    std::memcpy(&d, &raw, 8);
    return kind == kSampleKindDouble && d == want;
  }

  // Reads what the children printed so far into their output (a child
  // whose stdout is not read would block on a full pipe).
  void pump() {
    for (Child *c : children_)
      while (!c->nextLine(1).empty()) {
      }
  }

  // Waits up to `ms` for `done`, reading the children's output meanwhile.
  template <typename F>
  bool eventually(F done, int ms) {
    return kttest::eventually([&] { pump(); return done(); }, ms, 50);
  }

  std::string home_, level_;
  uint16_t port_ = 0;
  std::vector<Child *> children_;
};

// The tests below pump every child with 1 ms reads: lines a child wrote
// while nobody read must still arrive through such a read.
TEST(ChildOutput, AShortReadTakesWhatIsAlreadyWritten) {
  // The child marks in a file when both lines are written, so the reads
  // below come after the writes however slowly the child starts.
  char dir[] = "/tmp/ktchildXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string mark = std::string(dir) + "/written";
  Child c("/bin/sh", {"-c", "echo first; echo second; : > " + mark + "; exec sleep 30"});
  ASSERT_TRUE(kttest::eventually([&] { return access(mark.c_str(), F_OK) == 0; }, 30000, 10));
  EXPECT_EQ(c.nextLine(1), "first");
  EXPECT_EQ(c.nextLine(1), "second");
  EXPECT_EQ(c.nextLine(1), "");
  EXPECT_EQ(c.output(), "first\nsecond\n");
  c.kill(SIGKILL);
  c.wait(5000);
  unlink(mark.c_str());
  rmdir(dir);
}

TEST_F(RemoteE2E, AgentTargetsFeedTheRingsAndAlarmChangesAreAnnounced) {
  defineTargets();
  writeAgentSettings();
  auto service = startService();
  ASSERT_EQ(GetSharedAppTable()->AquirerApp, 0) << "the service must be the aquirer app";
  auto viewer = std::make_unique<Child>("ktpollapp", std::vector<std::string>{"200", "3"});
  ASSERT_TRUE(viewer->waitForLine("ready")) << viewer->output();
  auto watcher = std::make_unique<Child>("ktapp", std::vector<std::string>{"300", "3", "watch"});
  ASSERT_TRUE(watcher->waitForLine("ready")) << watcher->output();

  auto agent = startAgent();
  children_ = {agent.get(), viewer.get(), watcher.get()};
  // The agent's "Ready" reaches the service, which starts the aquirers of
  // the agent's host with its workspaces' mode.
  ASSERT_TRUE(log_->waitFor("RemoteClient online", 30000)) << agent->output();
  EXPECT_TRUE(log_->waitFor("Pipe received: SignalAquirerStart, Aquirer 5, Mode: 0"));
  EXPECT_TRUE(log_->waitFor("Pipe received: SignalAquirerStart, Aquirer 7, Mode: 0"));

  // Script values and plug-in values arrive in the rings of another app.
  ASSERT_TRUE(pullUntil(*viewer, 50, [](int k, uint64_t v) { return isDouble(k, v, 12.5); }))
      << agent->output() << viewer->output();
  ASSERT_TRUE(pullUntil(*viewer, 70, [](int k, uint64_t v) { return isDouble(k, v, 12.5); })) << agent->output();
  ASSERT_TRUE(pullUntil(*viewer, 71, [](int k, uint64_t v) { return isDouble(k, v, -3.25); })) << agent->output();
  EXPECT_TRUE(log_->waitFor("Remote Aquirer (127.0.0.1) reported: Module GPS reported: started 12.5^,-3.25"));

  // The alarm target: "Starting", then its first evaluation "OK"; a value
  // above the critical threshold makes it "Critical", a low one "OK" again.
  // Its ring holds the condition.
  ASSERT_TRUE(eventually([&] { return conditionsOf(*viewer, 51).size() >= 2; }, 20000)) << viewer->output();
  EXPECT_EQ(conditionsOf(*viewer, 51), (std::vector<int>{4, 0}));
  setLevel("12.5\t95");
  EXPECT_TRUE(log_->waitFor("Target 'remote alarm' on host '127.0.0.1' status changed from 'OK' to 'Critical'", 20000));
  EXPECT_TRUE(pullUntil(*viewer, 51, [](int k, uint64_t v) { return k == kSampleKindUInt64 && v == 1; }));
  for (const Notice &n : notices(*viewer)) {
    if (n.targetId != 51) continue;
    EXPECT_EQ(n.host, "127.0.0.1");
    EXPECT_EQ(n.workspace, 4u);
  }
  setLevel("12.5\t10");
  EXPECT_TRUE(log_->waitFor("Target 'remote alarm' on host '127.0.0.1' status changed from 'Critical' to 'OK'", 20000));
  EXPECT_TRUE(pullUntil(*viewer, 51, [](int k, uint64_t v) { return k == kSampleKindUInt64 && v == 0; }));
  // One announcement per change, not one per feed.
  eventually([] { return false; }, 3000);
  EXPECT_EQ(log_->count("Target 'remote alarm' on host '127.0.0.1' status changed"), 4);

  agent->kill(SIGTERM);
  EXPECT_EQ(agent->wait(10000), 0);
  EXPECT_TRUE(viewer->writeLine("quit"));
  EXPECT_EQ(viewer->wait(40000), 0);
  EXPECT_TRUE(watcher->writeLine("quit") && watcher->waitForLine("closed=0", 40000)) << watcher->output();
  EXPECT_EQ(watcher->wait(40000), 0);
}

// Remote scripts that print more than a fed line holds (1023 bytes with
// "Feed <store> " before the output): the text is cut at a character
// boundary, so the status text stored for the target and read in another
// app is whole UTF-8 characters. Three scripts put the limit at each byte
// of a three-byte character.
// A remote aquirer made for its agent's address (the Add wizard stores the
// address a typed name resolves to) before the agent connects: it waits for
// the agent, saying so where every app reads it, and polls once the agent,
// which names itself kAgent, logs on.
TEST_F(RemoteE2E, AnAquirerWhoseAgentComesLatePollsWhenItConnects) {
  defineWorkspace();
  level_ = root_.path() + "/level";
  setLevel("12.5\t10");
  std::ofstream(home_ + "ScriptsTargets/level.sh", std::ios::binary)
      << "main() {\r\n  cat '" << level_ << "'\r\n}\r\n";
  addTarget(5, 50, "late graph", config::kSourceScriptRemote, kSampleKindDouble, 0, false, true, "level.sh", "Shell",
            {"<Host>"}, "127.0.0.1");
  writeAgentSettings();
  auto service = startService();
  auto viewer = std::make_unique<Child>("ktpollapp", std::vector<std::string>{"200", "3"});
  ASSERT_TRUE(viewer->waitForLine("ready")) << viewer->output();
  children_ = {viewer.get()};
  // The service's start asked for it: no agent, no start, and why.
  ASSERT_TRUE(log_->waitFor("Remote Script Aquirer not connected, Aquirer 5 not started", 30000));
  EXPECT_TRUE(kttest::AskUntil(*viewer, "why 5",
                               "why id=5 kind=2 text=Waiting for the remote agent 127.0.0.1 to connect", 20000))
      << viewer->output();

  auto agent = startAgent();
  children_ = {agent.get(), viewer.get()};
  ASSERT_TRUE(log_->waitFor("RemoteClient online", 30000)) << agent->output();
  EXPECT_TRUE(pullUntil(*viewer, 50, [](int k, uint64_t v) { return isDouble(k, v, 12.5); }))
      << agent->output() << viewer->output();
  EXPECT_TRUE(kttest::AskUntil(*viewer, "why 5", "why id=5 kind=0 text=", 20000)) << viewer->output();
  // Said once, however often it was asked to start meanwhile, and at Info:
  // an agent that is away is no error, its aquirer starts when it comes.
  int infos = 0, errors = 0;
  for (const std::string &l : log_->matching("Remote Script Aquirer not connected, Aquirer 5 not started")) {
    infos += l.rfind("Info\t", 0) == 0;
    errors += l.rfind("Error\t", 0) == 0;
  }
  EXPECT_EQ(infos, 1);
  EXPECT_EQ(errors, 0);
}

// An agent that hangs (SIGSTOP) keeps its connection and says nothing: once
// that lasts longer than its targets' rounds and their 10 s time-out, its
// targets fail, said once; when it runs again (SIGCONT) a line says it
// answers again and its alarm target is OK again.
TEST_F(RemoteE2E, AHungAgentsTargetsFailAfterTheirTimeOutAndItsReturnIsSaid) {
  defineTargets();
  writeAgentSettings();
  auto service = startService();
  auto agent = startAgent();
  children_ = {agent.get()};
  ASSERT_TRUE(log_->waitFor("RemoteClient online", 30000)) << agent->output();
  const std::string alarm = "Target 'remote alarm' on host '127.0.0.1' status changed from ";
  ASSERT_TRUE(log_->waitFor(alarm + "'Starting' to 'OK'", 30000)) << agent->output();

  const auto from = Clock::now();
  agent->kill(SIGSTOP);
  const std::string silent = "Remote agent " + std::string(kAgent) + " (127.0.0.1) does not answer since ";
  const bool said = log_->waitFor(silent, 60000);
  const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count();
  const bool failed = said && log_->waitFor(alarm + "'OK' to 'Failure'", 20000);
  // Said once however long it stays silent.
  if (said) eventually([] { return false; }, 8000);
  int silentLines = 0;
  for (const std::string &l : log_->matching(silent)) silentLines += l.rfind("Error\t", 0) == 0;
  const int failures = log_->count(alarm + "'OK' to 'Failure'");
  agent->kill(SIGCONT);
  EXPECT_TRUE(said) << "a hung agent went unseen";
  EXPECT_GE(tookMs, 10000) << "its targets failed before their time-out";
  EXPECT_TRUE(failed);
  EXPECT_EQ(silentLines, 1);
  EXPECT_EQ(failures, 1);
  // The target's Info says why it fails.
  for (const std::string &l : log_->matching(alarm + "'OK' to 'Failure'"))
    EXPECT_NE(l.find("info '" + silent), std::string::npos) << l;
  EXPECT_TRUE(log_->waitFor(" answers again at ", 30000));
  EXPECT_TRUE(log_->waitFor(alarm + "'Failure' to 'OK'", 30000));
  for (const std::string &l : log_->matching(" answers again at ")) EXPECT_EQ(l.rfind("Info\t", 0), 0u) << l;

  agent->kill(SIGTERM);
  EXPECT_EQ(agent->wait(10000), 0);
}

TEST_F(RemoteE2E, AScriptsLongMultibyteOutputIsStoredAsWholeCharacters) {
  defineWorkspace();
  const std::string euro = "\xE2\x82\xAC";
  constexpr int kScripts = 3;
  std::string heads[kScripts];
  for (int k = 0; k < kScripts; ++k) {
    const std::string out = root_.path() + "/out" + std::to_string(k);
    heads[k] = "1234567\t" + std::string(static_cast<size_t>(k), 'x') + euro;
    std::string text = heads[k];
    while (text.size() < 1500) text += euro;
    std::ofstream(out, std::ios::binary) << text << "\n";
    const std::string script = "long" + std::to_string(k) + ".sh";
    std::ofstream(home_ + "ScriptsTargets/" + script, std::ios::binary)
        << "main() {\r\n  cat '" << out << "'\r\n}\r\n";
    addTarget(5 + k, 50 + 10 * k, "long " + std::to_string(k), config::kSourceScriptRemote, kSampleKindDouble, 0,
              false, true, script, "Shell", {"<Host>"});
  }
  writeAgentSettings();
  auto service = startService();
  auto viewer = std::make_unique<Child>("ktpollapp", std::vector<std::string>{"200", "3"});
  ASSERT_TRUE(viewer->waitForLine("ready")) << viewer->output();
  auto agent = startAgent();
  children_ = {agent.get(), viewer.get()};
  ASSERT_TRUE(log_->waitFor("RemoteClient online", 30000)) << agent->output();

  // The target's status text as the viewer reads it from the map.
  auto infoOf = [&](int32_t id) {
    const std::string head = "info id=" + std::to_string(id) + " text=";
    viewer->writeLine("info " + std::to_string(id));
    for (std::string line = viewer->nextLine(5000); !line.empty(); line = viewer->nextLine(5000))
      if (line.rfind(head, 0) == 0) return line.substr(head.size());
    return std::string();
  };
  for (int k = 0; k < kScripts; ++k) {
    SCOPED_TRACE("script " + std::to_string(k));
    const int32_t id = 50 + 10 * k;
    std::string text;
    ASSERT_TRUE(eventually([&] { return (text = infoOf(id)).rfind(heads[k], 0) == 0; }, 30000))
        << text << "\n" << agent->output();
    EXPECT_TRUE(platform::text::validUtf8(text)) << "..." << text.substr(text.size() - std::min<size_t>(text.size(), 20));
    EXPECT_GT(text.size(), 1000u);
    EXPECT_LE(text.size(), 1023u);
  }

  agent->kill(SIGTERM);
  EXPECT_EQ(agent->wait(10000), 0);
  EXPECT_TRUE(viewer->writeLine("quit"));
  EXPECT_EQ(viewer->wait(40000), 0);
}

// A remote script target finds its script as a local one does: the shipped
// clock_check.js, named by a file name alone (the home folder holds no such
// script) or by a path of an earlier home folder, is sent to the agent, which
// runs it and feeds its value (seconds of the minute).
TEST_F(RemoteE2E, RemoteTargetsRunTheShippedScripts) {
  defineWorkspace();
  addTarget(5, 50, "shipped by name", config::kSourceScriptRemote, kSampleKindDouble, 0, false, true,
            "JScript/clock_check.js", "JScript", {"<Host>"});
  addTarget(6, 60, "shipped by old path", config::kSourceScriptRemote, kSampleKindDouble, 0, false, true,
            root_.path() + "/earlier-home/ScriptsTargets/JScript/clock_check.js", "JScript", {"<Host>"});
  writeAgentSettings();
  // The agent runs JScript with ktscript, as the manual's remote page sets it up.
  {
    reg::Key key;
    reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Remote", key);
    key.writeDword("CommandMapSize", 2);
    key.writeString("MapScript1", "JScript");
    key.writeString("MapCommand1", std::string(KT_BIN_DIR) + "/ktscript");
    key.writeString("MapHeader1", "");
    key.writeString("MapFooter1", "WScript.Echo(TargetFunction($a, $b, $c, $d, $e, $f));");
  }
  auto service = startService();
  auto viewer = std::make_unique<Child>("ktpollapp", std::vector<std::string>{"200", "3"});
  ASSERT_TRUE(viewer->waitForLine("ready")) << viewer->output();
  auto agent = startAgent();
  children_ = {agent.get(), viewer.get()};
  ASSERT_TRUE(log_->waitFor("RemoteClient online", 30000)) << agent->output();
  auto aSecond = [](int kind, uint64_t raw) {
    double d;
    std::memcpy(&d, &raw, 8);
    return kind == kSampleKindDouble && d >= 0 && d < 60;
  };
  EXPECT_TRUE(pullUntil(*viewer, 50, aSecond)) << agent->output();
  EXPECT_TRUE(pullUntil(*viewer, 60, aSecond)) << agent->output();
  EXPECT_EQ(log_->count("file could not be located"), 0);

  agent->kill(SIGTERM);
  EXPECT_EQ(agent->wait(10000), 0);
  EXPECT_TRUE(viewer->writeLine("quit"));
  EXPECT_EQ(viewer->wait(40000), 0);
}

// The agent goes away (killed, as when its computer is switched off): the
// graphs of its targets in another app still draw the samples it sent, as
// the gap since grows; they read nothing new.
TEST_F(RemoteE2E, TheGraphOfAnAgentThatWentAwayStillDrawsItsHistory) {
  defineTargets();
  writeAgentSettings();
  auto service = startService();
  auto viewer = std::make_unique<Child>("ktpollapp", std::vector<std::string>{"200", "3"});
  ASSERT_TRUE(viewer->waitForLine("ready")) << viewer->output();
  auto agent = startAgent();
  children_ = {agent.get(), viewer.get()};
  ASSERT_TRUE(log_->waitFor("RemoteClient online", 30000)) << agent->output();
  // What a graph of target 50 draws in the viewer: its samples and the
  // newest one's tick.
  auto drawn = [&](int &items, uint32_t &newest) {
    items = -1;
    viewer->writeLine("drawn 50");
    for (std::string line = viewer->nextLine(5000); !line.empty(); line = viewer->nextLine(5000)) {
      if (line.rfind("drawn id=50 ", 0) != 0) continue;
      std::sscanf(line.c_str(), "drawn id=50 items=%d newest=%u", &items, &newest);
      return;
    }
  };
  int items = 0;
  uint32_t newest = 0;
  ASSERT_TRUE(eventually(
      [&] {
        drawn(items, newest);
        return items >= 3;
      },
      30000))
      << agent->output() << viewer->output();

  agent->kill(SIGKILL);
  agent->wait(10000);
  ASSERT_TRUE(log_->waitFor("has gone, its aquirers stop until it logs on again", 30000));
  drawn(items, newest);
  const int itemsGone = items;
  const uint32_t newestGone = newest;
  EXPECT_GE(itemsGone, 3);
  eventually([] { return false; }, 3000);
  drawn(items, newest);
  EXPECT_EQ(items, itemsGone);
  EXPECT_EQ(newest, newestGone);

  EXPECT_TRUE(viewer->writeLine("quit"));
  EXPECT_EQ(viewer->wait(40000), 0);
}

// The service is killed with the agent logged on: the watching app takes
// the aquirer role, opens its own listeners and the agent logs on again.
TEST_F(RemoteE2E, TheAgentFollowsThePromotedApp) {
  defineTargets();
  writeAgentSettings();
  auto service = startService();
  auto watcher = std::make_unique<Child>("ktapp", std::vector<std::string>{"300", "3", "watch"});
  ASSERT_TRUE(watcher->waitForLine("ready")) << watcher->output();
  auto agent = startAgent();
  children_ = {agent.get(), watcher.get()};
  ASSERT_TRUE(log_->waitFor("RemoteClient online", 30000));
  ASSERT_TRUE(eventually([&] { return countOf(agent->output(), "Authenticated\n") >= 1; }, 10000));

  // The service dies without leaving. The watching app takes the aquirer
  // role and opens the listeners; the agent logs on to it, trying at most
  // once every 2 s meanwhile.
  const size_t connectedBefore = countOf(agent->output(), "Connected\n");
  const auto killedAt = Clock::now();
  service->kill(SIGKILL);
  service->wait(10000);
  ASSERT_TRUE(watcher->waitForLine("tookover", 30000)) << watcher->output();
  ASSERT_TRUE(eventually([&] { return log_->count("PassivePortRecv: starting for host 127.0.0.1") >= 2; }, 30000))
      << [&] { std::string s; for (auto &l : log_->matching("")) if (l.find("assive") != std::string::npos || l.find("Check") != std::string::npos || l.find("isten") != std::string::npos) s += l; return s; }();
  ASSERT_TRUE(eventually([&] { return countOf(agent->output(), "Authenticated\n") >= 2; }, 10000))
      << agent->output();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - killedAt).count();
  const std::string out = agent->output();
  const size_t attempts = countOf(out, "Connect failed, Sleeping\n") + countOf(out, "Connected\n") - connectedBefore;
  EXPECT_LE(attempts, static_cast<size_t>(seconds / 2 + 2)) << out;


  agent->kill(SIGTERM);
  EXPECT_EQ(agent->wait(10000), 0);
  EXPECT_TRUE(watcher->writeLine("quit") && watcher->waitForLine("closed=0", 40000)) << watcher->output();
  EXPECT_EQ(watcher->wait(40000), 0);
}

// The data listener under a lowered descriptor limit: connections are
// opened until `accept` fails, which the log says in words once; the port
// stays open, and once they are closed the real agent logs on.
TEST_F(RemoteE2E, AFailedAcceptLeavesTheListenerOpenForTheNextAgent) {
  defineTargets();
  writeAgentSettings();
  // The hard limit too: a program raises its soft limit to the hard one.
  auto service = std::make_unique<Child>(
      "/bin/sh", std::vector<std::string>{"-c", "ulimit -n 64 && exec \"$0\" /debug", kttest::binPath("KeltraneService")});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000));
  const std::string refused = "PassivePortOpen: accepting a connection on port " + std::to_string(port_) +
                              " failed (Too many open files), trying again";
  std::vector<int> idle;
  for (int i = 0; i < 300 && log_->count(refused) == 0; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0) << i;
    idle.push_back(fd);
    if (i > 20) log_->waitFor(refused, 20);
  }
  // A loaded machine may leave connections in the listen queue for a while
  // before the service takes them and runs out.
  ASSERT_TRUE(log_->waitFor(refused, 60000)) << idle.size() << " connections";
  // Connections that end and new ones after them make accepts work and fail
  // in turn: that is still said once (and "again" once), not per accept.
  auto openOne = [&] {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0) idle.push_back(fd);
    else if (fd >= 0) close(fd);
  };
  const std::string again = "PassivePortOpen: accepting connections on port " + std::to_string(port_) + " again";
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 4 && !idle.empty(); ++i) {
      close(idle.front());
      idle.erase(idle.begin());
    }
    for (int i = 0; i < 8; ++i) openOne();
    log_->waitFor(again, 300);
  }
  for (int fd : idle) close(fd);
  EXPECT_TRUE(log_->waitFor(again));
  EXPECT_EQ(log_->count(refused), 1);
  EXPECT_EQ(log_->count(again), 1);
  EXPECT_EQ(log_->count("PassivePortOpen: accepting a connection on port "), 1);

  auto agent = startAgent();
  children_ = {agent.get()};
  ASSERT_TRUE(log_->waitFor("RemoteClient online", 30000)) << agent->output();
  EXPECT_TRUE(eventually([&] { return countOf(agent->output(), "Authenticated\n") >= 1; }, 10000));
  agent->kill(SIGTERM);
  EXPECT_EQ(agent->wait(10000), 0);
}

}  // namespace
