// KeltraneService as a real process: it joins the core library as the
// service's app (window -1, kind 2), becomes the aquirer app when alone and
// starts its workspace aquirers, joins under a console-kind aquirer app and is
// promoted when that app leaves, leaves in order on SIGTERM, ends with a
// failure exit code when it cannot join, and is installed, started, queried,
// stopped and removed through the service manager layer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "console/config/app_settings.h"
#include "console/config/aquirer_lists.h"
#include "console/config/pipe_helper.h"
#include "console/config/target_record.h"
#include "console/config/workspace_store.h"
#include "core/shared_app_table.h"
#include "logger/daily_log.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "tests/damaged_store.h"
#include "tests/log_reader.h"
#include "tests/test_root.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
namespace reg = platform::registry;
namespace svc = platform::service;

void putLe32(std::vector<uint8_t> &b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
std::vector<uint8_t> list(std::initializer_list<int32_t> ids) {
  std::vector<uint8_t> b(ids.size() * 4);
  size_t at = 0;
  for (int32_t id : ids) putLe32(b, (at++) * 4, id);
  return b;
}

class KeltraneServiceXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
  }

  // One workspace (number 4) whose viewers' mode is `mode`, with target 0 of
  // aquirer 3 on it: the target record's workspace at 8, aquirer at 3204 and
  // owning graph at 3208.
  void defineWorkspace(int32_t mode) {
    reg::Key cur;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur), reg::Status::Success);
    cur.writeDword("WorkspaceCount", 1);
    auto nos = list({4});
    cur.writeBinary("WorkspaceNos", nos.data(), static_cast<uint32_t>(nos.size()));
    cur.writeDword("Workspace4SettingModeOffViewers", static_cast<uint32_t>(mode));
    cur.writeDword("NumberThreads", 1);
    auto threads = list({3});
    cur.writeBinary("ThreadIDs", threads.data(), 4);
    cur.writeDword("Thread3NumTargets", 1);
    auto targets = list({0});
    cur.writeBinary("Thread3TargetIDs", targets.data(), 4);
    std::vector<uint8_t> record(3384, 0);
    putLe32(record, 0, -1);
    putLe32(record, 8, 4);
    putLe32(record, 3204, 3);
    putLe32(record, 3208, -1);
    cur.writeBinary("Target0", record.data(), static_cast<uint32_t>(record.size()));
  }

  std::unique_ptr<Child> startService() {
    auto c = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
    EXPECT_TRUE(logged("ServiceExecutionThread: Service is up and running.", 30000));
    return c;
  }
  std::unique_ptr<Child> startApp(const std::string &window, int kind) {
    auto c = std::make_unique<Child>("ktapp", std::vector<std::string>{window, std::to_string(kind)});
    EXPECT_TRUE(c->waitForLine("ready")) << c->output();
    return c;
  }
  bool logged(const std::string &text, int ms = 10000) { return log_->waitFor(text, ms); }
  int position(const std::string &text, int from = -1) { return log_->position(text, from); }
  static bool waitUntil(const std::function<bool()> &ok, int ms = 20000) {
    for (int waited = 0; waited < ms; waited += 50) {
      if (ok()) return true;
      platform::clock::sleepMs(50);
    }
    return ok();
  }
  static int slotOf(int32_t window) {
    SharedAppTable *t = GetSharedAppTable();
    for (int i = 0; i < 8; ++i)
      if (t->AppWindow[i] == window) return i;
    return -1;
  }

};

TEST_F(KeltraneServiceXproc, AloneItBecomesTheAquirerAppStartsItsAquirersAndLeavesInOrder) {
  defineWorkspace(0);
  auto service = startService();
  ASSERT_NE(slotOf(-1), -1);
  EXPECT_EQ(GetSharedAppTable()->AquirerApp, slotOf(-1));
  // The only app asks for the workspace's aquirer before StartupComplete
  // (the order of its own send line; the server pipe thread logs receiving
  // the request whenever it gets to it, maybe after StartupComplete).
  EXPECT_TRUE(logged("Pipe received: SignalAquirerStart, Aquirer 3, Mode: 0"));
  int started = position("Piping Send: SignalThreadStart");
  int complete = position("StartupComplete:");
  EXPECT_TRUE(started != -1 && complete != -1 && started < complete) << started << " " << complete;

  // A console-kind app joins and sees the service as app and aquirer app.
  auto console = startApp("100", 1);
  EXPECT_TRUE(console->writeLine("appid ffffffff") && console->waitForLine("appid=" + std::to_string(slotOf(-1))))
      << console->output();
  EXPECT_TRUE(console->writeLine("state") && console->waitForLine("slot=" + std::to_string(slotOf(0x100)) +
                                                                   " aquirer=0 count=2"))
      << console->output();
  EXPECT_TRUE(console->writeLine("quit") && console->waitForLine("closed=0", 40000)) << console->output();
  EXPECT_EQ(console->wait(), 0);

  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(30000), 0);
  const char *order[] = {
      "ServiceCtrlHandler: Stop Service Request received.",
      "KillService: Starting Shutdown.",
      "Shutdown: Starting Shutdown, App 0xffffffff",
      "Piping Send: Request Server Disconnect",
      "Num Apps Remaining 0, App: 0xffffffff",
      "ServicePipeHelper::OpenCommPipe: Client Server Pipe: Received close signal.",
      "ServicePipeHelper::OpenCommPipe: Client Server Pipe is exiting.",
  };
  // In this order; other threads (the aquirer's rounds) may log between the
  // steps.
  int last = -1;
  for (const char *step : order) {
    EXPECT_TRUE(logged(step)) << step;
    int at = position(step, last);
    EXPECT_NE(at, -1) << step;
    last = at;
  }
  EXPECT_EQ(slotOf(-1), -1);
}

// A clean stop of the service, the last app: its quit goes to the log
// writer after every line of the stop, the ones it logs after it left the
// app table (its app pipe's end) included, since the log writer ends on the
// quit and takes nothing that follows it.
TEST_F(KeltraneServiceXproc, ACleanStopSendsTheLogWriterItsQuitAfterItsLastLine) {
  defineWorkspace(0);
  auto service = startService();
  service->kill(SIGTERM);
  ASSERT_EQ(service->wait(30000), 0);
  EXPECT_EQ(log_->waitForQuits(1), 1);
  EXPECT_TRUE(logged("Num Apps Remaining 0, App: 0xffffffff"));
  EXPECT_TRUE(logged("ServicePipeHelper::OpenCommPipe: Client Server Pipe is exiting."));
  EXPECT_EQ(log_->linesAfterQuit(), std::vector<std::string>{});
}

// The console's "Alerter Settings" OK sends request 17 to the aquirer app,
// which passes it on to the service's app pipe: the service restarts its
// alerter server.
TEST_F(KeltraneServiceXproc, AConsolesAlerterRestartReachesTheService) {
  auto service = startService();  // its alerter server is off
  // The dialog's OK: the settings stored, then the request.
  const uint16_t port = kttest::FreePortPair();
  ASSERT_NE(port, 0);
  ASSERT_EQ(config::WriteAlerterListenerSettings({1, port, {{htonl(0x7F000000), htonl(0xFF000000)}}}), 0);
  EXPECT_EQ(kttest::ConnectLoopback(port), -1);
  PipeHelper::InitPipeHelperLock();
  ASSERT_EQ(PipeHelper::OpenClientPipe(10), 0);
  EXPECT_EQ(PipeHelper::SignalAlerterRestart(), 0);
  EXPECT_TRUE(logged("(Alerter) AlertTCPServer: Starting"));
  // The restarted server listens on the stored port.
  int connected = -1;
  EXPECT_TRUE(waitUntil([&] { return (connected = kttest::ConnectLoopback(port)) >= 0; }));
  if (connected >= 0) close(connected);
  EXPECT_TRUE(logged("Pipe received: Alerter Restart"));
  EXPECT_TRUE(log_->waitForCount(": Alerter Restart", 2) >= 2);
  bool serviceHeard = false;
  for (const std::string &line : log_->matching(": Alerter Restart"))
    serviceHeard = serviceHeard || line.find("PipingReceived ") != std::string::npos;
  EXPECT_TRUE(serviceHeard);
  PipeHelper::CloseClientPipe();
  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(30000), 0);
}

TEST_F(KeltraneServiceXproc, AloneItStartsEachAquirerInTheModeItsWorkspacesPlan) {
  // Workspaces and their viewers' modes (-1: none stored, which counts as
  // off); targets as (id, workspace, aquirer, owning graph); the desk band
  // shows graph 9.
  struct Workspace {
    int32_t number, mode;
  } workspaces[] = {{1, 1}, {2, 0}, {3, -1}, {5, 3}};
  struct Target {
    int32_t id, workspace, aquirer, graph;
  } targets[] = {
      {0, 1, 3, -1}, {1, 2, 3, -1},  // modes 1 and 0: 0 wins
      {2, 1, 4, -1},                 // mode 1
      {3, 3, 5, -1},                 // no stored mode: off, not started
      {4, 5, 6, -1},                 // mode 3
      {5, 3, 7, 9},                  // the band's graph in an off workspace: 0
      {6, 8, 8, -1},                 // a workspace that is not listed: not started
      {7, 2, 10, -1}, {8, 1, 10, -1},  // mode 0 first stays 0
  };
  struct Expected {
    int32_t aquirer, mode;  // mode -1: no start request
  } expected[] = {{3, 0}, {4, 1}, {5, -1}, {6, 3}, {7, 0}, {8, -1}, {10, 0}};

  reg::Key cur;
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur), reg::Status::Success);
  std::vector<int32_t> numbers;
  for (const Workspace &w : workspaces) {
    numbers.push_back(w.number);
    if (w.mode >= 0)
      cur.writeDword("Workspace" + std::to_string(w.number) + "SettingModeOffViewers", static_cast<uint32_t>(w.mode));
  }
  config::WriteWorkspaceList(numbers, &cur);
  cur.writeDword("BandGraphID", 9);
  for (const Target &t : targets) {
    config::TargetRecord r;
    r.MasterId = -1;
    r.Workspace = t.workspace;
    r.AquirerId = t.aquirer;
    r.GraphId = t.graph;
    r.Role = 1;
    r.RefreshRate = 60000;
    ASSERT_EQ(config::WriteTargetRecord(t.id, r, &cur), reg::Status::Success);
    ASSERT_TRUE(config::AddTargetToThread(t.aquirer, t.id, &cur));
  }

  auto service = startService();
  EXPECT_TRUE(logged("StartupComplete:"));
  auto prefix = [](int32_t aquirer) {
    return "Pipe received: SignalAquirerStart, Aquirer " + std::to_string(aquirer) + ",";
  };
  // Every request of the plan first (the aquirer app takes them in order),
  // then the aquirers the plan leaves out.
  for (const Expected &e : expected) {
    if (e.mode >= 0) {
      EXPECT_TRUE(logged(prefix(e.aquirer) + " Mode: " + std::to_string(e.mode))) << e.aquirer;
    }
  }
  for (const Expected &e : expected) EXPECT_EQ(log_->count(prefix(e.aquirer)), e.mode >= 0 ? 1 : 0) << e.aquirer;
  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(30000), 0);
}

TEST_F(KeltraneServiceXproc, UnderAConsoleAquirerItStartsNothingAndIsPromotedWhenTheConsoleLeaves) {
  defineWorkspace(0);
  auto console = startApp("100", 1);
  ASSERT_EQ(GetSharedAppTable()->AquirerApp, slotOf(0x100));
  auto service = startService();
  EXPECT_NE(slotOf(-1), -1);
  EXPECT_EQ(GetSharedAppTable()->AquirerApp, slotOf(0x100));
  EXPECT_EQ(log_->count("Piping Send: SignalThreadStart"), 0);
  EXPECT_TRUE(logged("Pipe received: OpenClientPipe for 0xffffffff"));

  EXPECT_TRUE(console->writeLine("quit") && console->waitForLine("closed=0", 40000)) << console->output();
  EXPECT_EQ(console->wait(), 0);
  EXPECT_TRUE(waitUntil([&] { return GetSharedAppTable()->AquirerApp == slotOf(-1); }));
  EXPECT_TRUE(logged("OpenServerPipe by App"));
  EXPECT_TRUE(logged("PipeRequestAquirerReconnectAllClients by App"));

  // The promoted service serves the next app.
  auto next = startApp("200", 1);
  EXPECT_NE(next->output().find("complete=0"), std::string::npos) << next->output();
  EXPECT_TRUE(next->writeLine("quit") && next->waitForLine("closed=0", 40000)) << next->output();
  EXPECT_EQ(next->wait(), 0);

  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(30000), 0);
}

TEST_F(KeltraneServiceXproc, AServiceThatCannotJoinEndsWithAFailure) {
  // Eight live apps leave no free slot in the app table.
  std::vector<std::unique_ptr<Child>> apps;
  for (int i = 1; i <= 8; ++i) apps.push_back(startApp(std::to_string(100 + i), 1));
  Child service("KeltraneService", {"/debug"});
  EXPECT_EQ(service.wait(30000), 1);
  EXPECT_TRUE(logged("ServiceExecutionThread: Unable to join the core library"));
  EXPECT_EQ(log_->count("Service is up and running."), 0);
}

TEST_F(KeltraneServiceXproc, InstallStartQueryStopUninstall) {
  Child install("KeltraneService", {"/INSTALL"});
  ASSERT_EQ(install.wait(), 0);
  svc::ServiceConfig config;
  ASSERT_EQ(svc::readConfig("KeltraneService", config), svc::Error::None);
  EXPECT_EQ(config.program, kttest::binPath("KeltraneService"));
  EXPECT_EQ(config.displayName, "KeltraneService");
  EXPECT_EQ(config.description, "Monitoring and Alarming backend for Keltrane");
  EXPECT_EQ(config.startType, svc::StartType::demand);
  Child again("KeltraneService", {"/install"});
  EXPECT_EQ(again.wait(), 0);

  ASSERT_EQ(svc::start("KeltraneService"), svc::Error::None);
  EXPECT_TRUE(logged("ServiceExecutionThread: Service is up and running.", 30000));
  svc::ServiceStatus status;
  EXPECT_TRUE(waitUntil([&] {
    return svc::query("KeltraneService", status) == svc::Error::None &&
           status.state == svc::ServiceState::running;
  }));
  EXPECT_NE(status.pid, 0);
  EXPECT_EQ(GetSharedAppTable()->AquirerApp, slotOf(-1));

  EXPECT_EQ(svc::stop("KeltraneService", 30000), svc::Error::None);
  EXPECT_EQ(svc::query("KeltraneService", status), svc::Error::None);
  EXPECT_EQ(status.state, svc::ServiceState::stopped);
  EXPECT_TRUE(logged("KillService: Starting Shutdown."));

  Child uninstall("KeltraneService", {"/uninstall"});
  EXPECT_EQ(uninstall.wait(), 0);
  EXPECT_EQ(svc::query("KeltraneService", status), svc::Error::DoesNotExist);
  Child uninstallAgain("KeltraneService", {"/uninstall"});
  EXPECT_EQ(uninstallAgain.wait(), 1);
}

// A damaged store stops the service at once with one clear line on stderr
// and in the log and a failure exit code; the damaged file is left as it
// was, and so is the other hive.
TEST_F(KeltraneServiceXproc, ADamagedStoreEndsTheServiceWithItsReasonAndStaysAsItWas) {
  defineWorkspace(0);
  {
    reg::Key machine;
    ASSERT_EQ(reg::createKey(reg::Hive::Machine, "SOFTWARE\\Keltrane", machine), reg::Status::Success);
    machine.writeString("PipePath", "x");
  }
  const std::vector<kttest::DamagedStore> cases = kttest::damagedStores();
  const std::string file = reg::hiveFile(reg::Hive::User);
  const std::string machineFile = reg::hiveFile(reg::Hive::Machine);
  const auto readAll = kttest::readWholeFile;
  const std::string machineBytes = readAll(machineFile);
  for (const kttest::DamagedStore &c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
    Child service("/bin/sh", {"-c", "exec \"$0\" /debug 2>&1", kttest::binPath("KeltraneService")});
    EXPECT_EQ(service.wait(30000), 1);
    const std::string line = "KeltraneService: cannot read the store " + file + " (" + c.reason + "), the service stops." +
                             " Restore a copy of the file, or move it aside to start afresh with an empty store.";
    EXPECT_EQ(service.output(), line + "\n");
    // No log writer runs on such a store: the line is in today's file all
    // the same, once.
    const std::string today = readAll(ktlog::DailyLogFilePath(platform::clock::wallTime()));
    size_t at = today.find(line + "\r\n");
    EXPECT_NE(at, std::string::npos) << today;
    if (at != std::string::npos) {
      EXPECT_EQ(today.find(line + "\r\n", at + 1), std::string::npos);
      EXPECT_EQ(today.rfind("Error\tClient\t", at), today.rfind('\n', at) + 1);
    }
    EXPECT_EQ(log_->count("Service is up and running."), 0);
    EXPECT_TRUE(readAll(file) == c.bytes) << "the damaged store was written to";
    EXPECT_TRUE(readAll(machineFile) == machineBytes);
  }
}

// Where no runtime folder fits (the user's runtime folder and TMPDIR too
// long, /dev/shm read-only in a mount namespace of the child's own), the
// service says so at once, with its reason, and stops.
TEST_F(KeltraneServiceXproc, NoRuntimeFolderThatFitsIsSaidAtOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make /dev/shm read-only in a mount namespace";
  if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespaces here";
  const std::string xdg = root_.path() + "/xdg-runtime";
  const std::string tmp = root_.path() + "/" + std::string(60, 't');
  ASSERT_TRUE(platform::paths::ensureFolder(xdg, 0700));
  ASSERT_TRUE(platform::paths::ensureFolder(tmp, 0700));
  const size_t xdgFolder = xdg.size() + 4 + 16;  // "<xdg>/kt-<16 hex digits>"
  const auto start = std::chrono::steady_clock::now();
  Child service("/usr/bin/unshare",
                {"-m", "/bin/sh", "-c",
                 "mount -t tmpfs -o ro tmpfs /dev/shm || exit 90; XDG_RUNTIME_DIR=\"$1\" TMPDIR=\"$2\" exec \"$0\" "
                 "/debug 2>&1",
                 kttest::binPath("KeltraneService"), xdg, tmp});
  EXPECT_EQ(service.wait(30000), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));  // not after its pipe waits
  const std::string out = service.output();
  const std::string begin = "KeltraneService: cannot use the runtime folder " + xdg + "/kt-";
  const std::string end = " (the path is too long for sockets (" + std::to_string(xdgFolder) +
                          " bytes, at most 37), and no shorter private folder can be made), the service stops.\n";
  EXPECT_EQ(out.rfind(begin, 0), 0u) << out;
  ASSERT_GE(out.size(), end.size()) << out;
  EXPECT_EQ(out.substr(out.size() - end.size()), end) << out;
  EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
}

}  // namespace

namespace {

// A data folder every user may write (appdata 1777, sticky) in which
// another user has put a link, or a folder of their own, where the root
// service's "Keltrane" folder goes: the service uses none of it. It says
// why and stops, and writes nothing where the link leads.
TEST_F(KeltraneServiceXproc, ADataFolderAnotherUserCouldSwapStopsTheServiceWithItsReason) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user (nobody)";
  if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "setpriv is not installed";
  const std::string appdata = platform::paths::appDataFolder();
  const std::string data = platform::paths::dataFolder();
  const std::string mine = appdata + "/Keltrane.mine";
  const bool had = std::filesystem::exists(data);
  if (had) {
    ASSERT_EQ(rename(data.c_str(), mine.c_str()), 0);
  }
  ASSERT_EQ(chmod(root_.path().c_str(), 0711), 0);
  ASSERT_TRUE(platform::paths::ensureFolder(appdata, 0700));
  ASSERT_EQ(chmod(appdata.c_str(), 01777), 0);
  const std::string elsewhere = root_.path() + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0777), 0);
  ASSERT_EQ(chmod(elsewhere.c_str(), 0777), 0);
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  struct Case {
    std::string plant, reason;
  } cases[] = {
      {"ln -s '" + elsewhere + "' '" + data + "'",
       data + " is a link: remove the link (rm " + data + ") and let the program make the folder"},
      {"mkdir '" + data + "' && ln -s '" + elsewhere + "' '" + data + "/Logs'",
       data + " belongs to user 65534, not to this program's user (0) or root: give it to this program's user " +
           "(chown 0 " + data + ")"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.plant);
    ASSERT_EQ(std::system((nobody + "sh -c \"" + c.plant + "\"").c_str()), 0);
    Child service("/bin/sh", {"-c", "exec \"$0\" /debug 2>&1", kttest::binPath("KeltraneService")});
    EXPECT_EQ(service.wait(30000), 1);
    EXPECT_EQ(service.output(), "KeltraneService: the data folder is refused: " + c.reason + ".\n");
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << "written through the other user's link";
    std::filesystem::remove_all(data);
  }
  ASSERT_EQ(chmod(appdata.c_str(), 0700), 0);
  if (had) {
    ASSERT_EQ(rename(mine.c_str(), data.c_str()), 0);
  }
}

}  // namespace
