// The console Keltrane as a real process (QT_QPA_PLATFORM=offscreen) in a
// temporary root: a second start hands its path to the first and ends; beside
// the service running the default definition it joins as a console app while
// the service stays the aquirer app; alone it becomes the aquirer app and its
// aquirers' samples reach another app; with an aquirer app that does not
// answer it shows the failure box after its bound; it leaves the core library
// in order when it is closed (SIGTERM closes its window).
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <memory>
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

class ConsoleXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("KELTRANE_AQUIRER_WAIT_MS");
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    // The console's programs are found beside the test.
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
  }
  void TearDown() override {
    unsetenv("KELTRANE_AQUIRER_WAIT_MS");
    XprocTest::TearDown();
  }

  void loadDefaultDefinition() {
    Child loader("default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"});
    ASSERT_EQ(loader.wait(30000), 0) << loader.output();
    // The definition brings its own log settings: debug lines on again.
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeDword("LogSettingsDebugEnabled", 1);
  }
  bool logged(const std::string &text, int ms = 20000) { return log_->waitFor(text, ms); }
  int position(const std::string &text, int from = -1) { return log_->position(text, from); }
  // The console's app window, from its "View: ... shown" line.
  std::string consoleWindow() {
    std::vector<std::string> lines = log_->matching("workspaces shown, App 0x");
    if (lines.empty()) return {};
    std::string l = lines[0];
    size_t at = l.find("App 0x") + 4;
    return l.substr(at, l.find(',', at) - at);
  }
  static int slotOf(int32_t window) {
    SharedAppTable *t = GetSharedAppTable();
    for (int i = 0; i < 8; ++i)
      if (t->AppWindow[i] == window) return i;
    return -1;
  }
  // Closes the console as its window's close does and checks the order in
  // which it left the core library.
  void closeConsole(Child &console) {
    std::string window = consoleWindow();
    ASSERT_FALSE(window.empty());
    console.kill(SIGTERM);
    EXPECT_EQ(console.wait(30000), 0);
    ASSERT_TRUE(logged("App: " + window));
    int shutdown = position("Shutdown: Starting Shutdown, App " + window);
    int disconnect = position("Piping Send: RequestServerDisconnect", shutdown);
    int closeApp = position("CloseApp: Removing App", disconnect);
    EXPECT_NE(shutdown, -1);
    EXPECT_NE(disconnect, -1);
    EXPECT_NE(closeApp, -1);
    if (closeApp != -1) {
      EXPECT_NE(log_->matching("")[static_cast<size_t>(closeApp)].find("App: " + window), std::string::npos);
    }
  }

};

// A start as another program's object server ends at once: no window, no
// app joined, and no path taken for a file.
TEST_F(ConsoleXproc, ObjectServerStartsEndWithoutAWindow) {
  for (const char *arg : {"/Embedding", "/automation", "-Embedding"}) {
    Child c("Keltrane", {arg, "/srv/a.ktd"});
    EXPECT_EQ(c.wait(20000), 0) << arg;
  }
  EXPECT_EQ(log_->count("workspaces shown"), 0);
  EXPECT_EQ(log_->count("App: "), 0);
  Child first("Keltrane", {});
  ASSERT_TRUE(logged("workspaces shown")) << first.output();
  EXPECT_EQ(log_->count("Console stand-in: OpenLayoutFile"), 0);
  closeConsole(first);
}

TEST_F(ConsoleXproc, SecondStartHandsItsPathToTheFirstAndEnds) {
  Child first("Keltrane", {});
  ASSERT_TRUE(logged("workspaces shown")) << first.output();
  Child second("Keltrane", {"/srv/layouts/site one.ktd"});
  EXPECT_EQ(second.wait(20000), 0);
  // The first console tries to open it (there is no such file).
  EXPECT_TRUE(logged("View: Load Failure, Could not open file '/srv/layouts/site one.ktd'"));
  // Without a path the second start ends and the first does nothing.
  Child third("Keltrane", {});
  EXPECT_EQ(third.wait(20000), 0);
  EXPECT_EQ(log_->count("workspaces shown"), 1);
  EXPECT_EQ(log_->count("View: Load Failure, Could not open file"), 1);
  closeConsole(first);
}

// A relative path is the second start's own: it reaches the first console
// made absolute from the second start's working folder.
TEST_F(ConsoleXproc, ARelativePathIsHandedOffFromTheSecondStartsFolder) {
  Child first("Keltrane", {});
  ASSERT_TRUE(logged("workspaces shown")) << first.output();
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  const std::string elsewhere = root_.path() + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(chdir(elsewhere.c_str()), 0);
  char there[4096];
  ASSERT_NE(getcwd(there, sizeof there), nullptr);
  Child second("Keltrane", {"rel.ktd"});
  const int ended = second.wait(20000);
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(logged("View: Load Failure, Could not open file '" + std::string(there) + "/rel.ktd'"));
  closeConsole(first);
}

// A layout file named on the command line opens once the first show has
// built the workspaces: one tab for its workspace and no message the
// aquirer app could not take.
TEST_F(ConsoleXproc, AFileOnTheCommandLineOpensOnceTheWorkspacesAreShown) {
  const std::string file = std::string(KT_SOURCE_DIR) + "/examples/default.ktd";
  Child console("Keltrane", {file});
  ASSERT_TRUE(logged("View: Layout " + file + " opened, 1 workspaces.", 60000)) << console.output();
  const int shown = position("workspaces shown");
  EXPECT_NE(shown, -1);
  EXPECT_GT(position("View: Layout " + file + " opened"), shown);
  EXPECT_EQ(log_->count("on tab 1"), 0);
  EXPECT_EQ(log_->count("Client failed to pipe message"), 0);
  closeConsole(console);
}

TEST_F(ConsoleXproc, BesideTheServiceItJoinsAsAConsoleAndTheServiceStaysTheAquirerApp) {
  loadDefaultDefinition();
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(logged("ServiceExecutionThread: Service is up and running.", 30000));
  Child console("Keltrane", {});
  ASSERT_TRUE(logged("workspaces shown")) << console.output();
  EXPECT_TRUE(logged("View: 1 workspaces shown"));
  EXPECT_TRUE(logged("aquirer app another app"));
  EXPECT_TRUE(logged("View: Workspace 0 on tab 0, \"This computer\"."));
  SharedAppTable *t = GetSharedAppTable();
  int service_slot = slotOf(-1);
  ASSERT_NE(service_slot, -1);
  EXPECT_EQ(t->AquirerApp, service_slot);
  int32_t window = static_cast<int32_t>(std::stoul(consoleWindow(), nullptr, 16));
  int consoleSlot = slotOf(window);
  ASSERT_NE(consoleSlot, -1);
  EXPECT_EQ(t->AppType[consoleSlot], 1);
  EXPECT_EQ(t->DllCount, 2);
  closeConsole(console);
  EXPECT_EQ(t->AquirerApp, service_slot);
  EXPECT_EQ(t->DllCount, 1);
  EXPECT_EQ(slotOf(window), -1);
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(30000), 0);
}

TEST_F(ConsoleXproc, AloneItIsTheAquirerAppAndItsSamplesReachAnotherApp) {
  loadDefaultDefinition();
  Child console("Keltrane", {});
  ASSERT_TRUE(logged("workspaces shown")) << console.output();
  EXPECT_TRUE(logged("aquirer app this console"));
  EXPECT_EQ(GetSharedAppTable()->AquirerApp, 0);
  // The view asked for the workspace's aquirers (target 0's aquirer among them).
  EXPECT_TRUE(logged("Pipe received: SignalAquirerStart"));
  Child band("ktpollapp", {"2a", "3"});
  ASSERT_TRUE(band.waitForLine("ready")) << band.output();
  bool sampled = false;
  for (int tries = 0; tries < 100 && !sampled; ++tries) {
    band.writeLine("pull 0");
    std::string line = band.nextLine(2000);
    sampled = line.rfind("pull id=0 rc=0 kind=", 0) == 0 && line.find("kind=2 ") == std::string::npos;
    if (!sampled) platform::clock::sleepMs(200);
  }
  EXPECT_TRUE(sampled) << band.output();
  band.writeLine("quit");
  EXPECT_EQ(band.wait(30000), 0);
  closeConsole(console);
}

TEST_F(ConsoleXproc, AnAquirerAppThatDoesNotAnswerGivesTheFailureBoxAfterTheBound) {
  Child stuck("ktapp", {"51", "1"});
  ASSERT_TRUE(stuck.waitForLine("ready")) << stuck.output();
  stuck.kill(SIGSTOP);
  setenv("KELTRANE_AQUIRER_WAIT_MS", "1500", 1);
  Child console("Keltrane", {});
  EXPECT_TRUE(logged("Aquirer Startup failed", 30000)) << console.output();
  // It waited for the bound, not for ever.
  EXPECT_EQ(log_->count("View: No aquirer app's pipe opened within 2 s.") +
                log_->count("View: The aquirer app did not connect back within 1500 ms."),
            1);
  // The box is up; the console still closes.
  console.kill(SIGTERM);
  EXPECT_EQ(console.wait(30000), 0);
  stuck.kill(SIGCONT);
  stuck.kill(SIGKILL);
}

TEST_F(ConsoleXproc, ClosedWhileItWaitsForTheAquirerAppItEndsWithoutTheBox) {
  Child stuck("ktapp", {"52", "1"});
  ASSERT_TRUE(stuck.waitForLine("ready")) << stuck.output();
  stuck.kill(SIGSTOP);
  setenv("KELTRANE_AQUIRER_WAIT_MS", "120000", 1);
  Child console("Keltrane", {});
  // Joined the app table; now trying the stopped aquirer app's pipe.
  ASSERT_EQ(log_->waitForCount("Startup: Complete:", 2, 30000), 2) << console.output();
  uint64_t closing = platform::clock::tickCount64();
  console.kill(SIGTERM);
  EXPECT_EQ(console.wait(30000), 0);
  EXPECT_LT(platform::clock::tickCount64() - closing, 15000u);
  EXPECT_EQ(log_->count("Aquirer Startup failed"), 0);
  stuck.kill(SIGCONT);
  stuck.kill(SIGKILL);
}

}  // namespace
