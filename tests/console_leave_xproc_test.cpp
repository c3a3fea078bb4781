// The console's one way out, as a real process (offscreen platform) in a
// temporary root holding the default definition: whichever way it leaves
// (its window's close, File > Exit, SIGTERM, SIGINT, a signal while a box
// is open), what the side bar, the graph pane and the frame keep is in the
// store afterwards, and the next start shows it. The console is
// ktconsoledriver (the console's own entry with a person's clicks) or the
// real Keltrane; a signal ends either within 10 s whatever box is open, and
// so does Ctrl-C of `make run`'s script with a box open in its console.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/shared_app_table.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "tests/log_reader.h"
#include "tests/test_root.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
namespace reg = platform::registry;

// What the side bar and the graph pane keep, and the frame's layout, as the
// store's value names have them (under the App key, "Setting-" first).
const char *const kOptions[] = {"PropNoIndent", "AllIsNetList", "AllIsMaskDot", "GraphService"};
const char *const kTimeLine[] = {"TimeSlider-OnePixalIsXSec", "TimeSlider-RefreshRate", "TimeSlider-DisplayingXSecs"};

// The bound within which a signal ends the console.
constexpr int kLeaveMs = 10000;

class ConsoleLeaveXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    Child loader("default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"});
    ASSERT_EQ(loader.wait(30000), 0) << loader.output();
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
  }

  // The definition's script target finds its script in the home folder the
  // layout named (the root's): a console that is already up when the signal
  // comes runs it without an Error of its own.
  void installClockCheckScript() {
    const std::string folder = root_.path() + "/home/ScriptsTargets/JScript";
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    std::ifstream shipped(std::string(KT_BIN_DIR) + "/ScriptsTargets/JScript/clock_check.js", std::ios::binary);
    ASSERT_TRUE(shipped.good());
    std::ofstream(folder + "/clock_check.js", std::ios::binary) << shipped.rdbuf();
  }

  static reg::Key appKey() {
    reg::Key app;
    EXPECT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    return app;
  }
  // The stored setting, or -1 when it is missing.
  static int64_t setting(const std::string &name) {
    uint32_t value = 0;
    if (appKey().readDword("Setting-" + name, value) != reg::Status::Success) return -1;
    return value;
  }
  static bool hasSetting(const std::string &name) {
    std::vector<uint8_t> bytes;
    return appKey().readBinary("Setting-" + name, bytes) == reg::Status::Success;
  }
  static void storeOptions(uint32_t value) {
    reg::Key app = appKey();
    for (const char *name : kOptions) app.writeDword(std::string("Setting-") + name, value);
  }
  static void forgetBarState() {
    reg::Key profile;
    if (reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane", profile) == reg::Status::Success)
      profile.deleteValue("BarState");
  }
  static bool hasBarState() {
    reg::Key profile;
    std::vector<uint8_t> bytes;
    return reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane", profile) == reg::Status::Success &&
           profile.readBinary("BarState", bytes) == reg::Status::Success && !bytes.empty();
  }
  // The "shown NAME=V" lines of a driver's report.
  static std::map<std::string, std::string> shown(const std::string &output) {
    std::map<std::string, std::string> out;
    size_t at = 0;
    while ((at = output.find("shown ", at)) != std::string::npos) {
      const size_t eq = output.find('=', at), end = output.find('\n', at);
      out[output.substr(at + 6, eq - at - 6)] = output.substr(eq + 1, end - eq - 1);
      at = end;
    }
    return out;
  }
  // Sends `sig` to `console` and expects it gone within the bound.
  static void endBySignal(Child &console, int sig) {
    const uint64_t sent = platform::clock::tickCount64();
    console.kill(sig);
    EXPECT_EQ(console.wait(kLeaveMs + 5000), 0) << console.output();
    EXPECT_LT(platform::clock::tickCount64() - sent, uint64_t(kLeaveMs)) << console.output();
  }
};

// Each way of leaving after the options were clicked: the store holds them
// (set back to 0 before each run, so each way writes them itself), the
// time line and the bar layout; the next start shows them.
TEST_F(ConsoleLeaveXproc, EveryWayOfLeavingKeepsTheSideBarAndGraphPaneAndTheNextStartShowsThem) {
  struct Way {
    const char *name;
    const char *step;  // the driver's leaving step; empty: a signal
    int signal;
  };
  for (const Way &way : {Way{"window close", "close", 0}, Way{"File > Exit", "exit", 0},
                         Way{"SIGTERM", "wait", SIGTERM}, Way{"SIGINT", "wait", SIGINT}}) {
    SCOPED_TRACE(way.name);
    storeOptions(0);
    forgetBarState();
    Child console("ktconsoledriver", {std::string("options,") + way.step});
    if (way.signal != 0) {
      ASSERT_TRUE(console.waitForLine("ready", 90000)) << console.output();
      endBySignal(console, way.signal);
    } else {
      EXPECT_EQ(console.wait(90000), 0) << console.output();
    }
    EXPECT_NE(console.output().find("steps done"), std::string::npos) << console.output();
    for (const char *name : kOptions) EXPECT_EQ(setting(name), 1) << name;
    for (const char *name : kTimeLine) EXPECT_TRUE(hasSetting(name)) << name;
    EXPECT_TRUE(hasBarState());
  }

  Child again("ktconsoledriver", {"report,close"});
  EXPECT_EQ(again.wait(90000), 0) << again.output();
  const std::map<std::string, std::string> seen = shown(again.output());
  for (const char *name : kOptions) EXPECT_EQ(seen.count(name) ? seen.at(name) : "?", "1") << name;
  EXPECT_EQ(seen.count("BottomBar") ? seen.at("BottomBar") : "?", "0");
}

// The values a person changes through the windows beyond the options - the
// time line (zoom and the ruler's span), the Properties column, the
// workspace's scale, the trace route defaults, the DNS history and servers, the
// recent-host cache - each changed before the console leaves by its
// window's close or by SIGTERM with the tool windows still open: the next
// start shows each as it was left, and none as it was before. Each way
// changes them again from what the one before left; the store holds them
// under their own names.
TEST_F(ConsoleLeaveXproc, ValuesChangedThroughTheWindowsAreKeptAndTheNextStartShowsThem) {
  // "values NAME=V" lines of a driver's report.
  auto set = [](const std::string &output) {
    std::map<std::string, std::string> out;
    size_t at = 0;
    while ((at = output.find("values ", at)) != std::string::npos) {
      const size_t eq = output.find('=', at), end = output.find('\n', at);
      if (eq < end) out[output.substr(at + 7, eq - at - 7)] = output.substr(eq + 1, end - eq - 1);
      at = end;
    }
    return out;
  };
  auto recall = []() {
    Child console("ktconsoledriver", {"recall,close"});
    EXPECT_EQ(console.wait(90000), 0) << console.output();
    EXPECT_NE(console.output().find("steps done"), std::string::npos) << console.output();
    return shown(console.output());
  };
  auto at = [](const std::map<std::string, std::string> &values, const std::string &name) {
    return values.count(name) ? values.at(name) : std::string("?");
  };
  struct Way {
    const char *name;
    const char *step;
    int signal;
  };
  for (const Way &way : {Way{"window close", "close", 0}, Way{"SIGTERM", "wait", SIGTERM}}) {
    SCOPED_TRACE(way.name);
    const std::map<std::string, std::string> before = recall();
    Child console("ktconsoledriver", {std::string("values,") + way.step});
    if (way.signal != 0) {
      ASSERT_TRUE(console.waitForLine("ready", 90000)) << console.output();
      endBySignal(console, way.signal);
    } else {
      EXPECT_EQ(console.wait(90000), 0) << console.output();
    }
    ASSERT_NE(console.output().find("steps done"), std::string::npos) << console.output();
    const std::map<std::string, std::string> changed = set(console.output());
    const std::map<std::string, std::string> after = recall();
    // (The span follows the ruler's tiles: it is kept, but the next start
    // may lay it out anew.)
    for (const char *name : {"TimeScale", "TimeStep", "PropColwidth", "ScaleType", "TraceTTL", "Community"}) {
      ASSERT_TRUE(changed.count(name)) << name << "\n" << console.output();
      EXPECT_NE(at(before, name), changed.at(name)) << name << ": not changed";
      EXPECT_EQ(at(after, name), changed.at(name)) << name;
    }
    ASSERT_TRUE(changed.count("DnsQuery")) << console.output();
    EXPECT_EQ(at(before, "DnsHistory").find(changed.at("DnsQuery") + ";"), std::string::npos);
    EXPECT_NE(at(after, "DnsHistory").find(changed.at("DnsQuery") + ";"), std::string::npos);
    EXPECT_NE(at(after, "DnsServers").find("127.0.0.1;"), std::string::npos);
    EXPECT_NE(at(after, "Hosts").find("127.0.0.1:9;"), std::string::npos);
    // The store holds them under their own names.
    for (const char *name : kTimeLine) EXPECT_TRUE(hasSetting(name)) << name;
    EXPECT_EQ(std::to_string(setting("PropColwidth")), changed.at("PropColwidth"));
    uint32_t ttl = 0;
    EXPECT_EQ(appKey().readDword("DefaultTraceTTL", ttl), reg::Status::Success);
    EXPECT_EQ(std::to_string(ttl), changed.at("TraceTTL"));
    ASSERT_TRUE(changed.count("Workspace")) << console.output();
    reg::Key current;
    std::vector<uint8_t> scaleType;
    ASSERT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", current), reg::Status::Success);
    ASSERT_EQ(current.readBinary("Workspace" + changed.at("Workspace") + "ScaleType", scaleType), reg::Status::Success);
    ASSERT_EQ(scaleType.size(), 4u);
    const uint32_t storedType = uint32_t(scaleType[0]) | uint32_t(scaleType[1]) << 8 | uint32_t(scaleType[2]) << 16 |
                                uint32_t(scaleType[3]) << 24;
    EXPECT_EQ(std::to_string(storedType), changed.at("ScaleType"));
  }
}

// SIGTERM while the real console starts (its window just made, its join
// with the aquirer app under way, its workspaces not yet shown): it leaves
// within the bound and logs no Error line on the way out - there is nothing
// it must tell an aquirer app it never reached - and leaves nothing in the
// app table for the next start to clean up and report (each start is the
// next of the one before; a last one starts in full). Sent at several
// moments of the first second (the later ones may find this small
// definition's start over: a console already up leaves without an Error
// line too).
TEST_F(ConsoleLeaveXproc, ALeaveDuringStartUpLogsNoError) {
  installClockCheckScript();
  for (int delay : {0, 150, 400, 800}) {
    SCOPED_TRACE(delay);
    const int errorsBefore = log_->count("Error\t"), linesBefore = log_->count("");
    Child console("Keltrane", {});
    // The first line the console logs: the process is up.
    ASSERT_GT(log_->waitForCount("", linesBefore + 1, 30000), linesBefore) << console.output();
    platform::clock::sleepMs(static_cast<uint32_t>(delay));
    endBySignal(console, SIGTERM);
    // Lines come on their own pipe: give late ones the time to arrive.
    platform::clock::sleepMs(300);
    const std::vector<std::string> errors = log_->matching("Error\t");
    EXPECT_EQ(static_cast<int>(errors.size()), errorsBefore) << (errors.empty() ? "" : errors.back());
  }
  // The start after the last: it finds the table as a clean leave leaves
  // it (its own aquirers may log errors of their own: the root holds no
  // scripts).
  const int shownBefore = log_->count("workspaces shown");
  Child console("Keltrane", {});
  EXPECT_GT(log_->waitForCount("workspaces shown", shownBefore + 1, 60000), shownBefore) << console.output();
  endBySignal(console, SIGTERM);
  for (const std::string &line : log_->matching("CleanAppList"))
    EXPECT_EQ(line.find("Error\t"), std::string::npos) << line;
  EXPECT_EQ(log_->count("IsStartingUp flag reset"), 0);
}

// The same beside the running service (the aquirer app): a console sent
// SIGTERM in its first second, while it joins the service as a console app,
// leaves within the bound without a request it cannot send ("Client failed
// to pipe message") and without an Error line of its own; the service runs
// on with the console gone from the app table.
TEST_F(ConsoleLeaveXproc, ALeaveDuringStartUpBesideTheServiceLogsNoError) {
  installClockCheckScript();
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  for (int delay : {0, 150, 400, 800}) {
    SCOPED_TRACE(delay);
    // The console's own first line (the service writes lines of its own
    // all the while): from there on the console answers a stop signal.
    const int startsBefore = log_->count("CleanAppList: Preparing");
    const std::vector<std::string> errorsBefore = log_->matching("Error\t");
    Child console("Keltrane", {});
    ASSERT_GT(log_->waitForCount("CleanAppList: Preparing", startsBefore + 1, 30000), startsBefore) << console.output();
    platform::clock::sleepMs(static_cast<uint32_t>(delay));
    endBySignal(console, SIGTERM);
    platform::clock::sleepMs(300);
    EXPECT_EQ(log_->count("Client failed to pipe message"), 0) << console.output();
    const std::vector<std::string> errors = log_->matching("Error\t");
    for (size_t i = errorsBefore.size(); i < errors.size(); ++i) ADD_FAILURE() << errors[i];
  }
  // The service is the one app left, and still the aquirer app.
  SharedAppTable *t = GetSharedAppTable();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->DllCount, 1);
  EXPECT_EQ(::kill(service.pid(), 0), 0);
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(30000), 0);
}

// SIGTERM while the Bar Placement question is open: the box ends as its
// close would (Cancel: the placement is not written), the console leaves
// within the bound, and the options clicked before are kept.
TEST_F(ConsoleLeaveXproc, SigtermWithABoxOpenEndsTheConsoleAndKeepsTheOptions) {
  storeOptions(0);
  Child console("ktconsoledriver", {"options,box"});
  ASSERT_TRUE(console.waitForLine("box", 90000)) << console.output();
  endBySignal(console, SIGTERM);
  for (const char *name : kOptions) EXPECT_EQ(setting(name), 1) << name;
  uint32_t full = 0;
  EXPECT_NE(appKey().readDword("FullSideBar", full), reg::Status::Success);
}

// The real program: with an aquirer app that does not answer, its failure
// box is open when SIGTERM comes; the console ends within the bound and
// still writes what its windows keep (nothing was stored before).
TEST_F(ConsoleLeaveXproc, TheRealConsoleWithItsFailureBoxOpenEndsOnSigtermAndSaves) {
  Child stuck("ktapp", {"61", "1"});
  ASSERT_TRUE(stuck.waitForLine("ready")) << stuck.output();
  stuck.kill(SIGSTOP);
  setenv("KELTRANE_AQUIRER_WAIT_MS", "1500", 1);
  Child console("Keltrane", {});
  EXPECT_TRUE(log_->waitFor("Aquirer Startup failed", 30000)) << console.output();
  unsetenv("KELTRANE_AQUIRER_WAIT_MS");
  endBySignal(console, SIGTERM);
  for (const char *name : kOptions) EXPECT_EQ(setting(name), 0) << name;
  for (const char *name : kTimeLine) EXPECT_TRUE(hasSetting(name)) << name;
  EXPECT_TRUE(hasBarState());
  stuck.kill(SIGCONT);
  stuck.kill(SIGKILL);
}

// The processes `pid` started that still run (the kernel's list of its
// main thread's children).
std::vector<pid_t> childrenOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> out;
  pid_t child = 0;
  while (in >> child) out.push_back(child);
  return out;
}

// `make run` under a display: Ctrl-C (SIGINT to the script) while the
// console shows a box ends the console, then the service, within the bound.
// The box: a second start hands over a workspace export whose name is too
// long, and the console says so.
TEST_F(ConsoleLeaveXproc, CtrlCOfMakeRunWithABoxOpenEndsBothPrograms) {
  setenv("DISPLAY", ":leave-test", 1);  // only looked at by the script; Qt draws offscreen
  Child run("/bin/bash", {std::string(KT_SOURCE_DIR) + "/scripts/run.sh", KT_BUILD_DIR});
  unsetenv("DISPLAY");
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 60000)) << run.output();
  // The script starts the console once the service's log says it is up.
  // This test's reader stands in for the log writer and writes no file:
  // the line goes into the log folder as the writer would put it there.
  const std::string logs = root_.path() + "/appdata/Keltrane/Logs";
  std::filesystem::create_directories(logs);
  std::ofstream(logs + "/log-stand-in.txt", std::ios::app)
      << "Info\tClient\tnow\t1 ServiceExecutionThread: Service is up and running.\n";
  ASSERT_TRUE(log_->waitFor("workspaces shown", 60000)) << run.output();
  std::vector<pid_t> programs = childrenOf(run.pid());
  EXPECT_EQ(programs.size(), 2u);
  Child second("Keltrane", {"/tmp/" + std::string(300, 'x') + ".kte"});
  EXPECT_EQ(second.wait(20000), 0);
  ASSERT_TRUE(log_->waitFor("holds a name longer than the system allows", 20000)) << run.output();
  const uint64_t sent = platform::clock::tickCount64();
  run.kill(SIGINT);
  EXPECT_EQ(run.wait(kLeaveMs + 5000), 0) << run.output();
  EXPECT_LT(platform::clock::tickCount64() - sent, uint64_t(kLeaveMs));
  for (pid_t pid : programs)
    if (kill(pid, 0) == 0) {
      ADD_FAILURE() << "still running: " << pid;
      kill(pid, SIGKILL);
    }
  EXPECT_EQ(setting("PropNoIndent"), 0);
  EXPECT_TRUE(hasBarState());
}

}  // namespace
