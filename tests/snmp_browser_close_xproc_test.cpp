// The console Keltrane as a real process on a display of its own (Xvfb),
// driven by the keys an operator presses (xdotool): Tools > SNMP Browser,
// the host of a real snmpd on 127.0.0.1 and a community it ignores, Go, and
// Escape while the walk waits for the agent. Three times over: each browser
// goes once its walk has given up, no box shows, the console keeps running,
// and SIGTERM still ends it within 10 s. Skipped without Xvfb or xdotool.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/snmpd_fixture.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;

// The output of a shell command (its standard output), "" when it fails.
std::string run(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    pclose(p);
  }
  return out;
}

// True while `pid` runs (a child that ended but is not reaped yet does not).
bool running(pid_t pid) {
  FILE *f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return false;
  char state = 'X';
  const int got = std::fscanf(f, "%*d (%*[^)]) %c", &state);
  std::fclose(f);
  return got == 1 && state != 'Z' && state != 'X';
}

bool have(const char *program) { return !run(std::string("command -v ") + program + " 2>/dev/null").empty(); }

// Runs xdotool on the test's display.
std::string xdotool(const std::string &display, const std::string &args) {
  return run("DISPLAY=" + display + " xdotool " + args + " 2>/dev/null");
}

// The first window whose name is exactly `name`, "" when none shows within
// `ms`.
std::string waitForWindow(const std::string &display, const std::string &name, int ms) {
  for (int waited = 0; waited <= ms; waited += 100) {
    std::string ids = xdotool(display, "search --onlyvisible --name '^" + name + "$'");
    if (!ids.empty()) return ids.substr(0, ids.find('\n'));
    platform::clock::sleepMs(100);
  }
  return {};
}

bool windowGone(const std::string &display, const std::string &name, int ms) {
  for (int waited = 0; waited <= ms; waited += 100) {
    if (xdotool(display, "search --onlyvisible --name '^" + name + "$'").empty()) return true;
    platform::clock::sleepMs(100);
  }
  return false;
}

class SnmpBrowserCloseXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    if (!have("Xvfb") || !have("xdotool") || !have("snmpget"))
      GTEST_SKIP() << "Xvfb, xdotool and snmpget are needed (scripts/deps/)";
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    platform::registry::Key app;
    ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", app),
              platform::registry::Status::Success);
    app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
    // A stored definition: the console opens on its workspace, without the
    // first-run wizard.
    Child loader("default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"});
    ASSERT_EQ(loader.wait(30000), 0) << loader.output();
    // A display of its own, numbered after this process; -noreset: a
    // client that leaves does not restart the server.
    const std::string number = std::to_string(100 + getpid() % 800);
    display_ = ":" + number;
    xvfb_ = fork();
    if (xvfb_ == 0) {
      execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
             static_cast<char *>(nullptr));
      _exit(127);
    }
    const std::string socket = "/tmp/.X11-unix/X" + number;
    for (int waited = 0; waited < 10000 && access(socket.c_str(), F_OK) != 0; waited += 100)
      platform::clock::sleepMs(100);
    ASSERT_EQ(access(socket.c_str(), F_OK), 0) << "Xvfb did not start on " << display_;
    ASSERT_TRUE(agent_.start("kt-unused")) << agent_.log();
  }
  void TearDown() override {
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
    XprocTest::TearDown();
  }
  // Keys into the window `id`, which gets the input focus first.
  void keys(const std::string &id, const std::string &keys) {
    xdotool(display_, "windowfocus --sync " + id);
    xdotool(display_, "key --clearmodifiers --delay 60 " + keys);
  }
  void type(const std::string &id, const std::string &text) {
    xdotool(display_, "windowfocus --sync " + id);
    xdotool(display_, "type --delay 30 '" + text + "'");
  }

  // The agent's count of requests with a community it does not know
  // (snmpInBadCommunityNames), read with snmpget; -1 when that fails.
  long badCommunities() {
    const std::string out = run("MIBS= SNMPCONFPATH=/nonexistent snmpget -v1 -c kt-unused -m '' -Oqv -t 2 -r 1 " +
                                agent_.address() + " .1.3.6.1.2.1.11.4.0 2>/dev/null");
    return out.empty() ? -1 : std::strtol(out.c_str(), nullptr, 10);
  }

  kttest::SnmpAgent agent_;
  pid_t xvfb_ = -1;
  std::string display_;
};

TEST_F(SnmpBrowserCloseXproc, ABrowserClosedMidWalkThreeTimesLeavesTheConsoleRunningAndItStillEndsOnSigterm) {
  setenv("DISPLAY", display_.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  Child console("Keltrane", {});
  ASSERT_TRUE(log_->waitFor("workspaces shown", 60000)) << console.output();
  const std::string frame = waitForWindow(display_, "Keltrane.*", 20000);
  ASSERT_FALSE(frame.empty());
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    keys(frame, "alt+t s");  // Tools > SNMP Browser
    const std::string browser = waitForWindow(display_, "SNMP Browser", 10000);
    ASSERT_FALSE(browser.empty());
    // The host field has the focus; Tab leads to the community, then Go.
    type(browser, agent_.address());
    keys(browser, "Tab");
    type(browser, "kt-nobody");
    const long before = badCommunities();
    keys(browser, "Tab space");
    // The walk's first request reached the agent, which drops it: the walk
    // now waits for an answer that never comes.
    for (int waited = 0; waited < 10000 && badCommunities() <= before; waited += 100) platform::clock::sleepMs(100);
    ASSERT_GT(badCommunities(), before);
    keys(browser, "Escape");
    // The walk gives up after 3 tries of 3 s; then the browser goes.
    EXPECT_TRUE(windowGone(display_, "SNMP Browser", 20000));
    EXPECT_TRUE(windowGone(display_, "Error", 500)) << "a box showed for the closed browser";
    ASSERT_TRUE(running(console.pid())) << "the console ended";
  }
  platform::clock::sleepMs(500);
  ASSERT_TRUE(running(console.pid()));
  const uint64_t asked = platform::clock::tickCount64();
  console.kill(SIGTERM);
  EXPECT_EQ(console.wait(10000), 0) << console.output();
  EXPECT_LT(platform::clock::tickCount64() - asked, 10000u);
  unsetenv("DISPLAY");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace
