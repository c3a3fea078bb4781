// The programs beside the service and the console die and come back: with
// the real KeltraneService polling the default definition and the console
// (its own entry, ktconsoledriver "survive") open, each of the log writer,
// the desk band host, the tray alerter and a remote agent is killed with
// SIGKILL in turn. The rest keep working (the service's samples keep coming
// in the console's rings), nothing already written is lost, the program
// started again rejoins, and the console says what the operator must know.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/config/aquirer_lists.h"
#include "console/config/graph_store.h"
#include "console/config/target_record.h"
#include "core/logger_v2.h"
#include "core/shared_app_table.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "tests/agent_setup.h"
#include "tests/eventually.h"
#include "tests/kdc_fixture.h"
#include "tests/log_reader.h"
#include "tests/snmpd_fixture.h"
#include "tests/test_root.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
namespace reg = platform::registry;

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The console run through its own entry, answering the "survive" commands.
class Console {
 public:
  Console() : child_("ktconsoledriver", {"survive"}) {}
  bool ready() { return child_.waitForLine("ready", 120000); }
  // Sends `command` and returns the lines it printed up to `end` ("" ends
  // the list after one line).
  std::vector<std::string> ask(const std::string &command, const std::string &end) {
    std::vector<std::string> lines;
    if (!child_.writeLine(command)) return lines;
    for (std::string l = child_.nextLine(60000); !l.empty(); l = child_.nextLine(60000)) {
      if (l == end) break;
      lines.push_back(l);
      if (end.empty()) break;
    }
    return lines;
  }
  // The status bar's notice ("" when none is up).
  std::string notice() { return state("notice"); }
  // The value of the state line `name` ("<no answer>" when none came).
  std::string state(const std::string &name) {
    for (const std::string &l : ask("state", "state end"))
      if (l.rfind(name + "=", 0) == 0) return l.substr(name.size() + 1);
    return "<no answer>";
  }
  // The newest tick of the samples the console's graphs read for `target`
  // (0 when none).
  uint32_t newestTick(int32_t target) {
    const std::vector<std::string> l = ask("ring " + std::to_string(target), "");
    const std::string key = "ticks=";
    if (l.empty() || l[0].find(key) == std::string::npos) return 0;
    return static_cast<uint32_t>(std::strtoul(l[0].c_str() + l[0].find(key) + key.size(), nullptr, 10));
  }
  // How many samples the console's graphs read for `target`.
  size_t samples(int32_t target) {
    const std::vector<std::string> l = ask("ring " + std::to_string(target), "");
    const size_t at = l.empty() ? std::string::npos : l[0].find("ticks=");
    if (at == std::string::npos || at + 6 >= l[0].size()) return 0;
    size_t n = 1;
    for (size_t i = at; i < l[0].size(); ++i) n += l[0][i] == ',';
    return n;
  }
  // The bottom bar's log rows that hold `word`.
  std::vector<std::string> logRows(const std::string &word) { return ask("logs " + word, "logs end"); }
  // "STATE|INFO" of the Aquirer / Target List's row of `target` ("" when none).
  std::string row(int32_t target) {
    const std::string head = "row " + std::to_string(target) + " ";
    for (const std::string &l : ask("rows", "rows end"))
      if (l.rfind(head, 0) == 0) return l.substr(head.size());
    return "";
  }
  void shot(const std::string &name) { ask("shot " + name, ""); }
  // Leaves through the window's close.
  int quit() {
    child_.writeLine("quit");
    return child_.wait(60000);
  }
  Child &child() { return child_; }

 private:
  Child child_;
};

// Waits up to `ms` for `done`, asking again every 500 ms.
bool within(int ms, const std::function<bool()> &done) { return kttest::eventually(done, ms, 500); }

class SurviveOthers : public kttest::XprocTest {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    platform::paths::ensureFolder(platform::paths::join(platform::paths::dataFolder(), "Logs"));
  }

  // The default definition, as `make run` loads it, with debug lines on.
  // Its processor load alarm is kept quiet (a loaded machine would turn it
  // Critical).
  void loadDefaultDefinition() {
    Child loader("default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"});
    ASSERT_EQ(loader.wait(60000), 0) << loader.output();
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeDword("LogSettingsDebugEnabled", 1);
    config::TargetRecord cpu;
    ASSERT_EQ(config::ReadTargetRecord(4, cpu), 0);
    ASSERT_EQ(config::TextOf(cpu.Title), "Processor load");
    const double never = 1e12;
    std::memcpy(cpu.WarningValue.Value, &never, sizeof never);
    std::memcpy(cpu.CriticalValue.Value, &never, sizeof never);
    ASSERT_EQ(config::WriteTargetRecord(4, cpu), reg::Status::Success);
  }

  // The id of the default definition's "Available memory" graph target.
  static int32_t memoryTarget() {
    for (int32_t id = 0; id < 40; ++id) {
      config::TargetRecord r;
      if (config::ReadTargetRecord(id, r) == 0 && config::TextOf(r.Title) == "Available memory" && r.Role == 0)
        return id;
    }
    return -1;
  }

  std::unique_ptr<Child> startService() {
    const std::string up = "ServiceExecutionThread: Service is up and running.";
    const int before = log_->count(up);
    auto c = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
    EXPECT_EQ(log_->waitForCount(up, before + 1, 60000), before + 1);
    return c;
  }

  // The console beside the service: joined, the service the aquirer app.
  std::unique_ptr<Console> startConsole() {
    auto c = std::make_unique<Console>();
    EXPECT_TRUE(c->ready()) << c->child().output();
    return c;
  }

  // The service polls on: the console's rings get samples newer than the
  // newest it had.
  static bool pollingGoesOn(Console &console, int32_t target) {
    const uint32_t before = console.newestTick(target);
    return within(60000, [&] {
      const uint32_t now = console.newestTick(target);
      return now != 0 && now != before;
    });
  }

  // App table slots of app kind `kind`.
  static std::vector<int> slotsOfKind(uint8_t kind) {
    std::vector<int> out;
    SharedAppTable *t = GetSharedAppTable();
    for (int i = 0; i < 8; ++i)
      if (t->AppWindow[i] != 0 && t->AppType[i] == kind) out.push_back(i);
    return out;
  }

  void leave(std::unique_ptr<Console> &console, std::unique_ptr<Child> &service) {
    EXPECT_EQ(console->quit(), 0) << console->child().output();
    service->kill(SIGTERM);
    EXPECT_EQ(service->wait(60000), 0);
  }
};

// --- The desk band host ------------------------------------------------------

TEST_F(SurviveOthers, TheDeskBandHostKilledComesBackAndDrawsItsGraphWithItsHistory) {
  loadDefaultDefinition();
  if (HasFatalFailure()) return;
  const int32_t memory = memoryTarget();
  ASSERT_NE(memory, -1);
  // The memory target is graph 7, the band's graph, as "Set As Band" leaves
  // the store; the band writes its debug file.
  {
    reg::Key cur;
    ASSERT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur), reg::Status::Success);
    config::TargetRecord r;
    ASSERT_EQ(config::ReadTargetRecord(memory, r), 0);
    r.GraphId = 7;
    ASSERT_EQ(config::WriteTargetRecord(memory, r), reg::Status::Success);
    config::GraphRecord g;
    g.GraphID = 7;
    config::SetText(g.Name, "Memory");
    g.XScale = 4.0f;
    g.YScale = 1.0f;
    g.YMaxAuto = 1;
    g.YMinAuto = 1;
    config::WriteGraphRecord(g, 7, &cur);
    config::AddGraphId(7, &cur);
    cur.writeDword("BandGraphID", 7);
    reg::Key band;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Band", band), reg::Status::Success);
    const uint8_t on = 1;
    band.setValue("BandDebug", reg::REG_BINARY, &on, 1);
  }
  Child regsvr("ktregsvr", {kttest::binPath("libBandrow.so")});
  ASSERT_EQ(regsvr.wait(30000), 0) << regsvr.output();
  const std::string debugFile =
      platform::paths::join(platform::paths::join(platform::paths::dataFolder(), "Logs"), "KeltraneBand-debug.txt");
  // The band draws its graph with the memory samples (a maximum above 0)
  // after `from` bytes of its debug file.
  auto drawsSamples = [&](size_t from) {
    return within(90000, [&] {
      const std::string text = readFile(debugFile);
      const std::string key = "\tDrawGraph: MaxValue ";
      for (size_t at = text.find(key, from); at != std::string::npos; at = text.find(key, at + 1))
        if (std::strtod(text.c_str() + at + key.size(), nullptr) > 0) return true;
      return false;
    });
  };

  auto service = startService();
  auto console = startConsole();
  auto host = std::make_unique<Child>("BandrowHost", std::vector<std::string>{"--size", "160x24"});
  host->closeInput();
  ASSERT_TRUE(host->waitForLine("ready", 60000)) << host->output();
  ASSERT_TRUE(within(60000, [] { return slotsOfKind(3).size() == 1; }));
  const int32_t deadWindow = GetSharedAppTable()->AppWindow[slotsOfKind(3)[0]];
  ASSERT_TRUE(drawsSamples(0)) << readFile(debugFile);
  ASSERT_TRUE(pollingGoesOn(*console, memory));

  host->kill(SIGKILL);
  EXPECT_EQ(host->wait(30000), -1);
  const size_t samplesAtKill = console->samples(memory);
  // The service and the console go on without it.
  EXPECT_TRUE(pollingGoesOn(*console, memory));
  EXPECT_EQ(console->notice(), "");
  EXPECT_EQ(GetSharedAppTable()->AquirerApp, slotsOfKind(2)[0]);

  // Started again, the band joins in a slot of its own (the dead one's is
  // cleaned up on the way) and draws the memory graph from the rings,
  // history included.
  const size_t debugBefore = readFile(debugFile).size();
  host = std::make_unique<Child>("BandrowHost", std::vector<std::string>{"--size", "160x24"});
  host->closeInput();
  ASSERT_TRUE(host->waitForLine("ready", 60000)) << host->output();
  EXPECT_TRUE(within(60000, [&] {
    const std::vector<int> bands = slotsOfKind(3);
    return bands.size() == 1 && GetSharedAppTable()->AppWindow[bands[0]] != deadWindow;
  }));
  EXPECT_EQ(slotsOfKind(1).size(), 1u);
  EXPECT_EQ(slotsOfKind(2).size(), 1u);
  EXPECT_TRUE(drawsSamples(debugBefore)) << readFile(debugFile).substr(debugBefore);
  EXPECT_GE(console->samples(memory), samplesAtKill);
  EXPECT_TRUE(pollingGoesOn(*console, memory));
  EXPECT_EQ(console->notice(), "");

  host->kill(SIGTERM);
  EXPECT_TRUE(host->waitForLine("closed=0", 60000)) << host->output();
  EXPECT_EQ(host->wait(30000), 0);
  leave(console, service);
}

// --- The tray alerter --------------------------------------------------------

TEST_F(SurviveOthers, TheTrayAlerterKilledLogsOnAgainAndShowsTheStateAtOnce) {
  auto kdc = std::make_unique<kttest::TestKdc>(root_.path() + "/krb");
  ASSERT_TRUE(kdc->startWithAccountTicket()) << kdc->failure();
  const uint16_t port = kttest::FreePortPair();
  ASSERT_NE(port, 0);
  loadDefaultDefinition();
  if (HasFatalFailure()) return;
  {
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    const uint8_t enabled = 1;
    app.writeBinary("AlerterEnabled", &enabled, 1);
    app.writeDword("AlerterTCPPort", port);
    app.writeDword("AlerterAccessListCount", 1);
    const uint8_t loopback[8] = {127, 0, 0, 0, 255, 0, 0, 0};
    app.writeBinary("AlerterAccessList", loopback, 8);
    app.writeString("AlerterKeytab", kdc->serviceKeytab());
    reg::Key alerter;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Alerter", alerter), reg::Status::Success);
    alerter.writeString("ServerName", "127.0.0.1");
    alerter.writeDword("ServerPort", port);
    alerter.writeString("ServicePrincipal", kttest::TestKdc::kServicePrincipal);
  }
  const int32_t memory = memoryTarget();
  ASSERT_NE(memory, -1);
  auto service = startService();
  auto console = startConsole();

  const std::string connected = "Keltrane-Alerter (Connected) icon 143";
  const std::string ok = "Keltrane-Alerter (All Services Ok!) icon 130";
  auto tray = std::make_unique<Child>("Keltrane-Alerter", std::vector<std::string>{});
  ASSERT_TRUE(tray->waitForLine(connected, 60000)) << tray->output();
  ASSERT_TRUE(tray->waitForLine(ok, 60000)) << tray->output();
  const int logOns = log_->count("(Alerter) ");

  tray->kill(SIGKILL);
  EXPECT_EQ(tray->wait(30000), -1);
  // The service drops the dead client and polls on; the console goes on.
  EXPECT_TRUE(pollingGoesOn(*console, memory));
  EXPECT_EQ(console->notice(), "");

  // Started again, the alerter logs on at once and shows the state the
  // service holds, without waiting for a change.
  tray = std::make_unique<Child>("Keltrane-Alerter", std::vector<std::string>{});
  EXPECT_TRUE(tray->waitForLine(connected, 60000)) << tray->output();
  EXPECT_TRUE(tray->waitForLine(ok, 30000)) << tray->output();
  EXPECT_GT(log_->count("(Alerter) "), logOns);
  EXPECT_EQ(log_->count("AlertTCPServer: Starting"), 1);
  EXPECT_TRUE(pollingGoesOn(*console, memory));

  tray->kill(SIGTERM);
  tray->wait(30000);
  leave(console, service);
}

// A test socket on 127.0.0.1 holds the alerter server's port before the
// service starts: the service says so in the log, the console's status bar
// says it with what to do until the service has the port, which it takes at
// its next try after the socket closed, and the bar then says so.
TEST_F(SurviveOthers, TheAlerterServersPortHeldByAnotherProgramIsToldOnScreenUntilTheServiceHasIt) {
  auto kdc = std::make_unique<kttest::TestKdc>(root_.path() + "/krb");
  ASSERT_TRUE(kdc->startWithAccountTicket()) << kdc->failure();
  uint16_t port = 0;
  int squatter = kttest::ListenLoopback(port);
  ASSERT_GE(squatter, 0);
  loadDefaultDefinition();
  if (HasFatalFailure()) return;
  {
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    const uint8_t enabled = 1;
    app.writeBinary("AlerterEnabled", &enabled, 1);
    app.writeDword("AlerterTCPPort", port);
    app.writeDword("AlerterAccessListCount", 1);
    const uint8_t loopback[8] = {127, 0, 0, 0, 255, 0, 0, 0};
    app.writeBinary("AlerterAccessList", loopback, 8);
    app.writeString("AlerterKeytab", kdc->serviceKeytab());
  }
  auto service = startService();
  auto console = startConsole();
  const std::string p = std::to_string(port);
  EXPECT_TRUE(log_->waitFor("Cannot listen on port " + p +
                                " (alerter server): the port is in use by another program; trying again every 30 s.",
                            30000));
  const std::string taken = "Alerter port " + p + " taken since ";
  const std::string takenTail = ": alerters cannot connect; retried every 30 s.";
  EXPECT_TRUE(within(30000, [&] { return console->notice().find(taken) != std::string::npos; })) << console->notice();
  // The facts first, read whole in its row at the window's 1024 pixels.
  {
    const std::string notice = console->notice();
    EXPECT_NE(notice.find(takenTail), std::string::npos) << notice;
    EXPECT_EQ(console->state("width"), "1024");
    EXPECT_EQ(console->state("shown").find("\u2026"), std::string::npos) << console->state("shown");
    const std::string fits = console->state("fits");
    int width = 0, room = 0;
    ASSERT_EQ(std::sscanf(fits.c_str(), "%d/%d", &width, &room), 2) << fits;
    EXPECT_LE(width, room) << fits << " " << notice;
    EXPECT_GT(width, 300) << fits;
  }
  console->shot("survive_alerter_port_taken");

  close(squatter);
  // The server tries again every 30 s: one whole period and the room a
  // loaded machine needs.
  EXPECT_TRUE(log_->waitFor("(Alerter) AlertTCPServer: listening on port " + p + " now", 90000));
  EXPECT_TRUE(within(30000, [&] { return console->notice().find(taken) == std::string::npos; })) << console->notice();
  EXPECT_TRUE(log_->waitFor("The alerter server listens on port " + p + " again at", 30000));
  console->shot("survive_alerter_port_back");
  leave(console, service);
}

// --- A remote agent ------------------------------------------------------------

class SurviveAgent : public SurviveOthers {
 protected:
  static constexpr const char *kSecret = "survive secret";
  static constexpr const char *kAgent = "agent-9";
  static constexpr int32_t kRemoteTarget = 60;

  // Aquirer 6 of the agent kAgent: a remote script printing 12.5 (target
  // 60, a graph on workspace 4 of the default definition).
  void defineRemoteTarget() {
    const std::string home = root_.path() + "/home/";
    ASSERT_EQ(system(("mkdir -p '" + home + "ScriptsTargets'").c_str()), 0);
    std::ofstream(home + "ScriptsTargets/level.sh", std::ios::binary) << "main() {\r\n  echo 12.5\r\n}\r\n";
    config::TargetRecord r;
    r.MasterId = -1;
    r.Workspace = 4;
    r.ValueKind = kSampleKindDouble;
    r.SourceType = static_cast<uint8_t>(config::kSourceScriptRemote);
    r.Role = 0;
    r.GraphType = 1;
    r.Timeout = 10000;
    r.RefreshRate = 1000;
    config::SetText(r.Host, "127.0.0.1");
    config::SetText(r.RemoteHost, kAgent);
    config::SetText(r.ScriptFile, "level.sh");
    config::SetText(r.ScriptLanguage, "Shell");
    config::SetText(r.ScriptArgs[0], "<Host>");
    r.HistorySize = 360;
    r.AquirerId = 6;
    r.GraphId = -1;
    config::SetText(r.Title, "remote level");
    ASSERT_EQ(config::WriteTargetRecord(kRemoteTarget, r), reg::Status::Success);
    ASSERT_TRUE(config::AddTargetToThread(6, kRemoteTarget));
  }

  std::unique_ptr<Child> startAgent() {
    auto c = kttest::StartAgentIn(root_.path());
    EXPECT_NE(c, nullptr);
    return c;
  }
};

TEST_F(SurviveAgent, ARemoteAgentKilledIsToldOnScreenAndItsTargetsGoOnWhenItIsBack) {
  const uint16_t port = kttest::FreePortPair();
  ASSERT_NE(port, 0);
  loadDefaultDefinition();
  if (HasFatalFailure()) return;
  defineRemoteTarget();
  if (HasFatalFailure()) return;
  kttest::WritePassiveSettings(port, kSecret);
  kttest::WriteAgentSettings(port, kSecret, kAgent, "main\\n");
  const int32_t memory = memoryTarget();
  ASSERT_NE(memory, -1);

  auto service = startService();
  auto console = startConsole();
  auto agent = startAgent();
  ASSERT_TRUE(log_->waitFor("RemoteClient online", 60000)) << agent->output();
  ASSERT_TRUE(within(60000, [&] { return console->newestTick(kRemoteTarget) != 0; })) << agent->output();
  ASSERT_TRUE(within(30000, [&] { return console->row(kRemoteTarget).rfind("Running|", 0) == 0; }))
      << console->row(kRemoteTarget);
  const std::string gone = "Remote agent " + std::string(kAgent) + " (127.0.0.1) no longer reports";

  const size_t samplesAtKill = console->samples(kRemoteTarget);
  agent->kill(SIGKILL);
  EXPECT_EQ(agent->wait(30000), -1);
  // The service hears the agent go and tells every app; the console puts
  // up its notice and logs it, and the agent's target row no longer says
  // it runs.
  EXPECT_TRUE(log_->waitFor("the remote agent " + std::string(kAgent) + " has gone", 30000));
  EXPECT_TRUE(within(30000, [&] { return console->notice().find(gone) != std::string::npos; }))
      << console->notice() << [&] {
           std::string s;
           for (const std::string &l : log_->matching("emote")) s += l;
           return s;
         }();
  EXPECT_TRUE(log_->waitFor(gone, 30000));
  std::string stale;
  EXPECT_TRUE(within(30000, [&] {
    stale = console->row(kRemoteTarget);
    return !stale.empty() && stale.rfind("Running|", 0) == std::string::npos;
  })) << stale;
  console->shot("survive_agent_gone");
  // The service polls on.
  EXPECT_TRUE(pollingGoesOn(*console, memory));

  // Started again, the agent logs on; its target gets values again and the
  // notice comes down with a line that says so.
  agent = startAgent();
  EXPECT_TRUE(log_->waitForCount("RemoteClient online", 2, 60000) >= 2) << agent->output();
  EXPECT_TRUE(within(60000, [&] { return console->notice().find(gone) == std::string::npos; }))
      << console->notice();
  EXPECT_TRUE(log_->waitFor("Remote agent " + std::string(kAgent) + " (127.0.0.1) reports again", 30000));
  EXPECT_TRUE(pollingGoesOn(*console, kRemoteTarget));
  // Its ring kept the samples from before the kill.
  EXPECT_GT(console->samples(kRemoteTarget), samplesAtKill);
  EXPECT_TRUE(within(30000, [&] { return console->row(kRemoteTarget).rfind("Running|", 0) == 0; }))
      << console->row(kRemoteTarget);

  agent->kill(SIGTERM);
  EXPECT_EQ(agent->wait(30000), 0);
  leave(console, service);
}

// The agent's service stopped by order (SIGTERM): the agent says it leaves
// as its last line, and every program says so at Info with no Error: the
// service that it was stopped in order, the console on its bar and in the
// log that its targets get values again when it connects. Started again, it
// reports again; killed after that, its leave is an outage again (Error).
TEST_F(SurviveAgent, ARemoteAgentStoppedInOrderIsSaidAtInfoAndAKilledOneStaysAnError) {
  const uint16_t port = kttest::FreePortPair();
  ASSERT_NE(port, 0);
  loadDefaultDefinition();
  if (HasFatalFailure()) return;
  defineRemoteTarget();
  if (HasFatalFailure()) return;
  kttest::WritePassiveSettings(port, kSecret);
  kttest::WriteAgentSettings(port, kSecret, kAgent, "main\\n");

  auto service = startService();
  auto console = startConsole();
  auto agent = startAgent();
  ASSERT_TRUE(log_->waitFor("RemoteClient online", 60000)) << agent->output();
  ASSERT_TRUE(within(60000, [&] { return console->newestTick(kRemoteTarget) != 0; })) << agent->output();
  ASSERT_TRUE(within(30000, [&] { return console->row(kRemoteTarget).rfind("Running|", 0) == 0; }))
      << console->row(kRemoteTarget);
  const std::string agentText = "Remote agent " + std::string(kAgent) + " (127.0.0.1)";
  const std::string stopped = agentText + " was stopped in order at ";
  const std::string gone = agentText + " no longer reports";
  const auto joined = [&](const std::string &text) {
    std::string all;
    for (const std::string &l : log_->matching(text)) all += l + "\n";
    return all;
  };

  agent->kill(SIGTERM);
  EXPECT_EQ(agent->wait(30000), 0) << agent->output();
  EXPECT_TRUE(log_->waitFor("the remote agent " + std::string(kAgent) + " was stopped in order", 30000))
      << joined("emote");
  EXPECT_TRUE(within(30000, [&] { return console->notice().find(stopped) != std::string::npos; }))
      << console->notice() << "\n" << joined("emote");
  EXPECT_NE(console->notice().find(": its targets get values again when it connects."), std::string::npos)
      << console->notice();
  ASSERT_TRUE(log_->waitFor(stopped, 30000)) << joined("emote");
  for (const std::string &l : log_->matching(stopped)) EXPECT_EQ(l.rfind("Info\t", 0), 0u) << l;
  EXPECT_EQ(log_->matching(" was stopped in order, its aquirers start again when it logs on").size(), 1u)
      << joined("emote");
  for (const std::string &l : log_->matching(" was stopped in order, its aquirers start again when it logs on"))
    EXPECT_EQ(l.rfind("Info\t", 0), 0u) << l;
  EXPECT_EQ(log_->count(gone), 0) << joined(gone);
  EXPECT_EQ(log_->count(" has gone, its aquirers stop"), 0) << joined("has gone");
  console->shot("survive_agent_stopped");

  // Started again: it reports again, and its targets get values.
  agent = startAgent();
  EXPECT_EQ(log_->waitForCount("RemoteClient online", 2, 60000), 2) << agent->output();
  EXPECT_TRUE(within(60000, [&] { return console->notice().find(stopped) == std::string::npos; }))
      << console->notice();
  EXPECT_TRUE(log_->waitFor(agentText + " reports again", 30000)) << joined("emote");
  EXPECT_TRUE(pollingGoesOn(*console, kRemoteTarget));

  // Killed now, it said nothing: an outage, at Error as ever.
  agent->kill(SIGKILL);
  EXPECT_EQ(agent->wait(30000), -1);
  EXPECT_TRUE(log_->waitFor("the remote agent " + std::string(kAgent) + " has gone", 30000)) << joined("emote");
  EXPECT_TRUE(within(30000, [&] { return console->notice().find(gone) != std::string::npos; }))
      << console->notice();
  ASSERT_TRUE(log_->waitFor(gone, 30000));
  for (const std::string &l : log_->matching(gone)) EXPECT_EQ(l.rfind("Error\t", 0), 0u) << l;
  EXPECT_EQ(log_->count(stopped), 1) << joined(stopped);
  leave(console, service);
}

// Another program listens on the passive data port before the service
// starts: the service says so and listens on no other port, the console
// tells the operator until the service has its port, which it takes at its
// next try after the other program left.
TEST_F(SurviveAgent, APassivePortHeldByAnotherProgramIsToldOnScreenUntilTheServiceHasIt) {
  const uint16_t port = kttest::FreePortPair();
  ASSERT_NE(port, 0);
  loadDefaultDefinition();
  if (HasFatalFailure()) return;
  kttest::WritePassiveSettings(port, kSecret);
  int squatter = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  sa.sin_port = htons(port);
  ASSERT_EQ(bind(squatter, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
  ASSERT_EQ(listen(squatter, 5), 0);

  auto service = startService();
  auto console = startConsole();
  const std::string p = std::to_string(port);
  EXPECT_TRUE(log_->waitFor("Cannot listen on port " + p +
                                " (passive listener): the port is in use by another program; trying again every 30 s.",
                            30000));
  const std::string taken = "Remote agents cannot connect: port " + p +
                            " (passive listener) is in use by another program; the aquirer app tries again every 30 s.";
  EXPECT_TRUE(within(30000, [&] { return console->notice().find(taken) != std::string::npos; })) << console->notice();
  console->shot("survive_passive_port_taken");

  close(squatter);
  EXPECT_TRUE(log_->waitFor("Listening on port " + p + " (passive listener) now", 45000));
  EXPECT_TRUE(within(30000, [&] { return console->notice().find(taken) == std::string::npos; })) << console->notice();
  EXPECT_TRUE(log_->waitFor("The passive listener listens on port " + p + " again at", 30000));
  leave(console, service);
}

// --- The log writer ------------------------------------------------------------

// The real log writer, started by the programs from the home folder (the
// build's bin folder): no in-test reader stands in for it here.
class SurviveLogWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ResetSharedAppTableForTesting();
    LoggerResetForTesting();
  }
  void TearDown() override {
    for (pid_t pid : loggerPids()) ::kill(pid, SIGKILL);
    kttest::eventually([&] { return loggerPids().empty(); }, 10000, 20);
    LoggerResetForTesting();
    ResetSharedAppTableForTesting();
  }

  std::string logFile() const {
    const time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    char name[64];
    std::snprintf(name, sizeof name, "log%02d-%02d-%04d.txt", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
    return platform::paths::dataFolder() + "/Logs/" + name;
  }

  // Running KeltraneLogger processes of this test's root.
  std::vector<pid_t> loggerPids() const {
    std::vector<pid_t> pids;
    const std::string program = kttest::binPath("KeltraneLogger");
    const std::string env = std::string("KELTRANE_ROOT=") + root_.path() + std::string(1, '\0');
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return pids;
    while (dirent *d = readdir(proc)) {
      char *end = nullptr;
      const long pid = std::strtol(d->d_name, &end, 10);
      if (pid <= 0 || *end != '\0') continue;
      const std::string base = std::string("/proc/") + d->d_name;
      char exe[4096];
      const ssize_t n = readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
      if (n <= 0) continue;
      exe[n] = '\0';
      if (std::string(exe).rfind(program, 0) != 0) continue;
      const std::string stat = readFile(base + "/stat");
      const size_t paren = stat.rfind(')');
      if (paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] == 'Z') continue;
      const std::string environ = readFile(base + "/environ");
      if (environ.compare(0, env.size(), env) != 0 && environ.find(std::string(1, '\0') + env) == std::string::npos)
        continue;
      pids.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return pids;
  }

  kttest::TestRoot root_;
};

TEST_F(SurviveLogWriter, TheLogWriterKilledIsToldOnScreenAndComesBackWithEveryLine) {
  {
    Child loader("default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"});
    ASSERT_EQ(loader.wait(60000), 0) << loader.output();
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    // The programs start the log writer from the home folder.
    app.writeString("HomePath", kttest::binPath(""));
    app.writeDword("LogSettingsDebugEnabled", 1);
  }
  auto service = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
  const std::string up = "ServiceExecutionThread: Service is up and running.";
  ASSERT_TRUE(kttest::eventually([&] { return readFile(logFile()).find(up) != std::string::npos; }, 60000, 100))
      << readFile(logFile());
  Console console;
  ASSERT_TRUE(console.ready()) << console.child().output();
  ASSERT_TRUE(kttest::eventually([&] { return readFile(logFile()).find("workspaces shown") != std::string::npos; },
                                 60000, 100));
  std::vector<pid_t> loggers = loggerPids();
  ASSERT_EQ(loggers.size(), 1u);
  EXPECT_EQ(console.notice(), "");

  const std::string before = readFile(logFile());
  ::kill(loggers[0], SIGKILL);
  ASSERT_TRUE(kttest::eventually([&] { return loggerPids() != loggers; }, 10000, 20));
  // The console says within seconds that logging stopped: up until the
  // log writer runs again (the programs start it within the 10 s start
  // limit), and beside its recovery when another program started it again
  // before the console looked.
  const std::string stopped = "Logging stopped: the log writer (KeltraneLogger) ended at ";
  std::string seen;
  EXPECT_TRUE(within(15000, [&] {
    seen = console.notice() + " | " + console.state("ended");
    return seen.find(stopped) != std::string::npos;
  })) << seen;
  console.shot("survive_log_writer_gone");
  // It comes back by itself, one of it; the notice comes down.
  EXPECT_TRUE(kttest::eventually([&] { return loggerPids().size() == 1; }, 60000, 100));
  EXPECT_TRUE(within(60000, [&] { return console.notice().find(stopped) == std::string::npos; }))
      << console.notice();
  EXPECT_EQ(loggerPids().size(), 1u);
  // The status bar says so too: the outage beside its recovery.
  const std::string ended = console.state("ended");
  EXPECT_NE(ended.find(stopped), std::string::npos) << ended;
  EXPECT_NE(ended.find("  ->  Logging resumed at "), std::string::npos) << ended;

  // Nothing written before is lost; the lines logged while it was away
  // arrive, the notice's Error line before the line of its return.
  const std::string resumed = "Logging resumed at ";
  EXPECT_TRUE(kttest::eventually([&] { return readFile(logFile()).find(resumed) != std::string::npos; }, 30000, 100));
  const std::string after = readFile(logFile());
  EXPECT_EQ(after.compare(0, before.size(), before), 0);
  EXPECT_NE(after.find(stopped, before.size()), std::string::npos);
  EXPECT_LT(after.find(stopped, before.size()), after.find(resumed, before.size()));
  // The service's own line says the same: it ended, not out of reach.
  EXPECT_TRUE(kttest::eventually(
      [&] {
        return readFile(logFile()).find("ServiceExecutionThread: the log writer (KeltraneLogger) runs again at ",
                                        before.size()) != std::string::npos;
      },
      30000, 100));
  EXPECT_NE(readFile(logFile()).find("KeltraneService: " + stopped, before.size()), std::string::npos);
  EXPECT_EQ(readFile(logFile()).find("cannot be reached since", before.size()), std::string::npos);
  // The bottom bar's list shows both from the file.
  EXPECT_TRUE(within(30000, [&] { return !console.logRows("Logging resumed").empty(); }));
  EXPECT_FALSE(console.logRows("Logging stopped").empty());
  console.shot("survive_log_writer_back");

  // The programs that ran before go on logging to it: the console's and
  // the service's leaving lines reach the file.
  EXPECT_EQ(console.quit(), 0) << console.child().output();
  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(60000), 0);
  EXPECT_TRUE(kttest::eventually([&] {
    const std::string file = readFile(logFile());
    return file.find("Shutdown: Starting Shutdown", before.size()) != std::string::npos &&
           file.find("ServiceCtrlHandler: Stop Service Request received.", before.size()) != std::string::npos;
  }, 60000, 100)) << readFile(logFile()).substr(before.size());
}

// The log writer stops (SIGSTOP) while the service logs its debug lines and
// four threads of this test log 400 lines each, far more than its pipe
// holds: no thread waits for it, the console says within seconds that it
// reads nothing since when, which one, and comes back down when it reads
// again (SIGCONT); every line reaches the file, in its order.
TEST_F(SurviveLogWriter, TheLogWriterStoppedHoldsUpNoThreadAndIsToldOnScreenUntilItReadsAgain) {
  {
    Child loader("default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"});
    ASSERT_EQ(loader.wait(60000), 0) << loader.output();
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", kttest::binPath(""));
    app.writeDword("LogSettingsDebugEnabled", 1);
  }
  // Its stderr joined to the output read here.
  auto service = std::make_unique<Child>(
      "/bin/sh", std::vector<std::string>{"-c", "exec \"$0\" /debug 2>&1", kttest::binPath("KeltraneService")});
  const std::string up = "ServiceExecutionThread: Service is up and running.";
  ASSERT_TRUE(kttest::eventually([&] { return readFile(logFile()).find(up) != std::string::npos; }, 60000, 100))
      << readFile(logFile());
  Console console;
  ASSERT_TRUE(console.ready()) << console.child().output();
  ASSERT_TRUE(kttest::eventually([&] { return readFile(logFile()).find("workspaces shown") != std::string::npos; },
                                 60000, 100));
  const std::vector<pid_t> loggers = loggerPids();
  ASSERT_EQ(loggers.size(), 1u);
  CTargets::m_Log.Init();
  CTargets::m_Log.Log(LogInfo, LogSourceClient, "survive test: before the stop");
  ASSERT_TRUE(kttest::eventually(
      [&] { return readFile(logFile()).find("survive test: before the stop") != std::string::npos; }, 30000, 100));

  ASSERT_EQ(::kill(loggers[0], SIGSTOP), 0);
  const auto stoppedAt = std::chrono::steady_clock::now();
  auto work = std::async(std::launch::async, [] {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([t] {
        const std::string pad(300, 'x');
        for (int i = 0; i < 400; ++i)
          CTargets::m_Log.Log(LogInfo, LogSourceClient, "survive test thread %d line %d %s", t, i, pad.c_str());
      });
    for (std::thread &t : threads) t.join();
  });
  // Without a bound on the wait, the threads wait in the full pipe until
  // the log writer reads again.
  const bool returned = work.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the logging threads waited for the stopped log writer";

  // The console (whose own notice logs an Error line from its window's
  // thread) says so within seconds, with the log writer's pid.
  const std::string stalled = "Logging stalled since ";
  std::string seen;
  EXPECT_TRUE(within(30000, [&] {
    seen = console.notice();
    return seen.rfind(stalled, 0) == 0;
  })) << seen;
  EXPECT_NE(seen.find(": the log writer reads nothing."),
            std::string::npos)
      << seen;
  EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, std::chrono::seconds(returned ? 40 : 100));
  console.shot("survive_log_writer_stalled");
  // The service says in its own line what happened, as the bar does:
  // stalled, not out of reach: at once on stderr, and in the log once the
  // log writer reads again (only the log writer appends to the file, so the
  // line waits with the service's others).
  const std::string serviceSaid = "KeltraneService: Logging stalled since ";
  {
    std::string line;
    for (int i = 0; i < 60 && line.find(serviceSaid) == std::string::npos; ++i) line = service->nextLine(1000);
    EXPECT_EQ(line.rfind(serviceSaid, 0), 0u) << service->output();
  }

  ::kill(loggers[0], SIGCONT);
  if (!returned) work.wait();
  // It reads again: the notice comes down beside its recovery, and every
  // line reaches the file once, in its order.
  EXPECT_TRUE(within(30000, [&] { return console.notice().find(stalled) == std::string::npos; }))
      << console.notice();
  const std::string ended = console.state("ended");
  EXPECT_EQ(ended.rfind(stalled, 0), 0u) << ended;
  EXPECT_NE(ended.find("  ->  Logging resumed at "), std::string::npos) << ended;
  // This process's kept lines go out at its next line or check.
  EXPECT_TRUE(kttest::eventually(
      [&] {
        CTargets::m_Log.Check();
        const std::string file = readFile(logFile());
        for (int t = 0; t < 4; ++t)
          if (file.find("survive test thread " + std::to_string(t) + " line 399 ") == std::string::npos) return false;
        return true;
      },
      30000, 100));
  std::map<int, int> next;
  int lines = 0;
  const std::string file = readFile(logFile());
  for (size_t at = file.find("survive test thread "); at != std::string::npos;
       at = file.find("survive test thread ", at + 1)) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(file.c_str() + at, "survive test thread %d line %d", &t, &i), 2);
    EXPECT_EQ(i, next[t]) << "thread " << t;
    next[t] = i + 1;
    ++lines;
  }
  EXPECT_EQ(lines, 1600);
  EXPECT_EQ(loggerPids(), loggers);
  {
    std::string now;
    ASSERT_TRUE(kttest::eventually([&] { return (now = readFile(logFile())).find(serviceSaid) != std::string::npos; },
                                   30000, 200));
    const size_t said = now.find(serviceSaid);
    const std::string &file = now;
    const std::string line = file.substr(said, file.find('\n', said) - said);
    EXPECT_NE(line.find(": the log writer (KeltraneLogger, pid " + std::to_string(loggers[0]) +
                        ") reads nothing; the service keeps its log lines until it reads again."),
              std::string::npos)
        << line;
    EXPECT_EQ(file.find("cannot be reached since"), std::string::npos);
    EXPECT_TRUE(kttest::eventually(
        [&] {
          return readFile(logFile()).find("ServiceExecutionThread: the log writer (KeltraneLogger) reads again at ") !=
                 std::string::npos;
        },
        30000, 200));
  }

  // The service stopped by order (SIGTERM) is said on the bar too, with
  // who polls now. Beside the log writer's outage and its recovery, every
  // piece reads whole at the console's 1024 pixels: its text measured in
  // the pane's font fits its row.
  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(60000), 0);
  const std::string told = "The service stopped at ";
  std::string news;
  EXPECT_TRUE(within(30000, [&] {
    news = console.state("ended");
    return news.find(told) != std::string::npos;
  })) << news;
  EXPECT_NE(news.find("; this console polls now."), std::string::npos) << news;
  EXPECT_EQ(console.state("width"), "1024");
  const std::string shown = console.state("shown");
  EXPECT_EQ(shown.find("\u2026"), std::string::npos) << shown;
  const std::string fits = console.state("fits");
  int pieces = 0;
  for (size_t at = 0; at < fits.size();) {
    int width = 0, room = 0;
    ASSERT_EQ(std::sscanf(fits.c_str() + at, "%d/%d", &width, &room), 2) << fits;
    EXPECT_LE(width, room) << fits;
    EXPECT_GT(width, 300) << fits;
    ++pieces;
    at = fits.find('|', at);
    if (at != std::string::npos) ++at;
  }
  // The news, and the log writer's pair unless its 30 s on the bar ran out.
  EXPECT_GE(pieces, 1) << shown;
  console.shot("survive_notices_1024");

  EXPECT_EQ(console.quit(), 0) << console.child().output();
}

// The log writer runs but cannot write its file (its folder gone, a file
// of that name in its place): the console says so within seconds, with the
// cause and what to do for that state, and comes back down once the folder
// is back and the kept lines are written.
TEST_F(SurviveLogWriter, ALogWriterThatCannotWriteIsToldOnScreenUntilItWritesAgain) {
  {
    Child loader("default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"});
    ASSERT_EQ(loader.wait(60000), 0) << loader.output();
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", kttest::binPath(""));
    app.writeDword("LogSettingsDebugEnabled", 1);
  }
  auto service = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
  const std::string up = "ServiceExecutionThread: Service is up and running.";
  ASSERT_TRUE(kttest::eventually([&] { return readFile(logFile()).find(up) != std::string::npos; }, 60000, 100))
      << readFile(logFile());
  Console console;
  ASSERT_TRUE(console.ready()) << console.child().output();
  const std::vector<pid_t> loggers = loggerPids();
  ASSERT_EQ(loggers.size(), 1u);
  EXPECT_EQ(console.notice(), "");

  const std::string logs = platform::paths::dataFolder() + "/Logs";
  ASSERT_EQ(std::rename(logs.c_str(), (logs + ".away").c_str()), 0);
  std::ofstream(logs) << "not a folder";
  const std::string held = "Logging held since ";
  std::string seen;
  EXPECT_TRUE(within(30000, [&] {
    seen = console.notice();
    return seen.rfind(held, 0) == 0;
  })) << seen;
  EXPECT_NE(seen.find(": the log writer (pid " + std::to_string(loggers[0]) + ") cannot write: the folder " + logs +
                      " is gone: a file of that name stands in its place; make the folder again."),
            std::string::npos)
      << seen;
  console.shot("survive_log_writer_cannot_write");

  ASSERT_EQ(std::remove(logs.c_str()), 0);
  ASSERT_EQ(std::rename((logs + ".away").c_str(), logs.c_str()), 0);
  EXPECT_TRUE(within(30000, [&] { return console.notice().find(held) == std::string::npos; })) << console.notice();
  const std::string ended = console.state("ended");
  EXPECT_EQ(ended.rfind(held, 0), 0u) << ended;
  EXPECT_NE(ended.find("  ->  Logging resumed at "), std::string::npos) << ended;
  // The kept lines, the notice's own Error line among them, reach the file.
  EXPECT_TRUE(kttest::eventually(
      [&] { return readFile(logFile()).find("log lines were kept and are written above") != std::string::npos; },
      30000, 100));
  EXPECT_NE(readFile(logFile()).find(held), std::string::npos);

  EXPECT_EQ(console.quit(), 0) << console.child().output();
  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(60000), 0);
}

// --- The service's end, as the status bar tells it ---------------------------

// The default definition with its first two targets polled every 300 ms
// from a real snmpd, the real log writer, the service and the console (its
// own entry, at its own size of 1024 pixels). The service hangs (SIGSTOP)
// for 4 s, polling nothing, and is then killed: the console takes over
// within a check period, so the outage lasts a moment.
class SurviveNotices : public SurviveLogWriter {
 protected:
  // The definition, its SNMP targets, the programs' folder as the home
  // folder (the programs start the log writer from there).
  void prepare() {
    Child loader("default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"});
    ASSERT_EQ(loader.wait(60000), 0) << loader.output();
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", kttest::binPath(""));
    app.writeDword("LogSettingsDebugEnabled", 1);
    ASSERT_TRUE(agent_.start()) << agent_.log();
    agent_.setValues({{"1.0", "gauge", "40"}, {"2.0", "gauge", "60"}});
    for (int32_t id : {0, 1}) {
      config::TargetRecord r;
      ASSERT_EQ(config::ReadTargetRecord(id, r), 0);
      r.SourceType = config::kSourceSnmp;
      r.ValueKind = kSampleKindUInt64;
      r.RefreshRate = 300;
      r.Timeout = 1000;
      config::SetText(r.Host, agent_.address().c_str());
      config::SetText(r.Community, "public");
      config::SetText(r.ObjectId, kttest::SnmpAgent::oid(id == 0 ? "1.0" : "2.0").c_str());
      ASSERT_EQ(config::WriteTargetRecord(id, r), reg::Status::Success);
    }
  }
  // The ids of the definition's targets.
  static std::vector<int32_t> targetIds() {
    std::vector<int32_t> ids;
    for (int32_t id = 0; id < 400; ++id) {
      config::TargetRecord r;
      if (config::ReadTargetRecord(id, r) == 0) ids.push_back(id);
    }
    return ids;
  }
  // "Polling stopped: ... since <stamp>." as a person reads it: the stamp
  // of wall-clock second `s`.
  static std::string stamp(int64_t s) { return platform::clock::timeText(s) + " " + platform::clock::shortDate(s); }

  kttest::SnmpAgent agent_;
};

TEST_F(SurviveNotices, TheOutageStaysReadableBesideItsRecoveryAndSaysSinceTheLastSample) {
  prepare();
  if (HasFatalFailure()) return;
  auto service = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
  const std::string up = "ServiceExecutionThread: Service is up and running.";
  ASSERT_TRUE(kttest::eventually([&] { return readFile(logFile()).find(up) != std::string::npos; }, 60000, 100))
      << readFile(logFile());
  Console console;
  ASSERT_TRUE(console.ready()) << console.child().output();
  ASSERT_TRUE(within(30000, [&] { return console.samples(0) >= 5; })) << console.child().output();
  ASSERT_EQ(console.state("width"), "1024");
  ASSERT_EQ(console.notice(), "");

  // The service hangs: nothing polls from here on. Its newest sample of any
  // target is the last one before the outage.
  ::kill(service->pid(), SIGSTOP);
  platform::clock::sleepMs(4000);
  uint32_t newest = 0;
  for (int32_t id : targetIds()) {
    const uint32_t tick = console.newestTick(id);
    if (tick != 0 && (newest == 0 || static_cast<int32_t>(tick - newest) > 0)) newest = tick;
  }
  ASSERT_NE(newest, 0u);
  const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  const int64_t lastSample = (nowMs - static_cast<int64_t>(platform::clock::tickCount() - newest)) / 1000;

  // Killed: the console finds it gone and takes over at once. The status
  // bar, photographed 4 times a second, shows the outage beside its green
  // recovery; once polling goes on the outage is no longer red but grey.
  service->kill(SIGKILL);
  service->wait(10000);
  struct Frame {
    int red = 0, green = 0, grey = 0;
  };
  std::vector<Frame> frames;
  for (const std::string &l : console.ask("frames 40 250", "frames end")) {
    int i = 0;
    Frame f;
    if (std::sscanf(l.c_str(), "frame %d red=%d green=%d grey=%d", &i, &f.red, &f.green, &f.grey) == 4)
      frames.push_back(f);
  }
  ASSERT_EQ(frames.size(), 40u);
  std::string seen;
  for (const Frame &f : frames)
    seen += std::to_string(f.red) + "/" + std::to_string(f.green) + "/" + std::to_string(f.grey) + " ";
  size_t firstGreen = 0;
  while (firstGreen < frames.size() && frames[firstGreen].green < 200) ++firstGreen;
  ASSERT_LT(firstGreen, frames.size()) << seen;
  for (size_t i = firstGreen; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].red, 0) << i << ": " << seen;
    EXPECT_GE(frames[i].grey, 200) << i << ": " << seen;
    EXPECT_GE(frames[i].green, 200) << i << ": " << seen;
  }
  console.shot("survive_notice_after_takeover");

  // The bar: no outage up, the ended one beside its recovery, each read
  // whole in its row (measured in the pane's font against the row's room);
  // the window kept its width; the tooltip holds them too.
  const std::string head = "Polling stopped at ";
  const std::string tail = ": the service (KeltraneService) ended.";
  const std::string ended = console.state("ended");
  EXPECT_EQ(console.notice(), "");
  ASSERT_EQ(ended.rfind(head, 0), 0u) << ended;
  const size_t arrow = ended.find(tail + "  ->  Polling resumed at ");
  ASSERT_NE(arrow, std::string::npos) << ended;
  const std::string stopped = ended.substr(0, arrow + tail.size()), resumed = ended.substr(arrow + tail.size() + 6);
  EXPECT_NE(resumed.find(": this console polls now."), std::string::npos)
      << resumed;
  EXPECT_EQ(console.state("width"), "1024");
  EXPECT_EQ(console.state("shown"), stopped + "|" + resumed);
  const std::string fits = console.state("fits");
  int width1 = 0, room1 = 0, width2 = 0, room2 = 0;
  ASSERT_EQ(std::sscanf(fits.c_str(), "%d/%d|%d/%d", &width1, &room1, &width2, &room2), 4) << fits;
  EXPECT_LE(width1, room1) << fits;
  EXPECT_LE(width2, room2) << fits;
  EXPECT_EQ(console.ask("tip", "tip end"), (std::vector<std::string>{"tip " + stopped, "tip " + resumed}));

  // Nothing polls since the last sample, not since the console noticed.
  const std::string since = stopped.substr(head.size(), stopped.size() - head.size() - tail.size());
  EXPECT_TRUE(since == stamp(lastSample) || since == stamp(lastSample - 1) || since == stamp(lastSample + 1))
      << since << " for the last sample at " << stamp(lastSample);

  // The bottom bar's Logs list holds both lines.
  EXPECT_TRUE(within(30000, [&] {
    bool hasStopped = false, hasResumed = false;
    for (const std::string &row : console.logRows("Polling")) {
      hasStopped = hasStopped || row.find(stopped) != std::string::npos;
      hasResumed = hasResumed || row.find(resumed) != std::string::npos;
    }
    return hasStopped && hasResumed;
  }));

  // A click on the recovery puts the pair away.
  EXPECT_EQ(console.ask("dismiss", ""), std::vector<std::string>{"dismissed"});
  EXPECT_EQ(console.state("ended"), "");
  EXPECT_EQ(console.state("width"), "1024");

  EXPECT_EQ(console.quit(), 0) << console.child().output();
}

}  // namespace
