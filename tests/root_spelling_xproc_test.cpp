// A root is known by its folder, not by how KELTRANE_ROOT spells it: beside
// a running KeltraneService of a root, a console (ktconsoledriver, the
// console's own entry, offscreen) started with the root spelled with a
// trailing slash, with "." and "..", through a link and as a relative path
// joins the service's system (its app table, with the service as the one
// aquirer app, which the console's watch sees) instead of making a second
// system over the same store; and a console started meanwhile with the
// root spelled plainly finds it as the user's one console.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/console_driver_answers.h"
#include "tests/default_definition.h"
#include "tests/eventually.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
using kttest::driver::state;

class RootSpellingXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::LoadDefaultDefinition();
  }
  // Starts a console with KELTRANE_ROOT spelled `spelling` and, when `cwd`
  // is set, from that folder; waits until its window is up.
  static std::unique_ptr<Child> start(const std::string &spelling, const std::string &cwd = "") {
    const std::string plain = std::getenv("KELTRANE_ROOT");
    char before[4096];
    if (getcwd(before, sizeof before) == nullptr) return nullptr;
    setenv("KELTRANE_ROOT", spelling.c_str(), 1);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) return nullptr;
    auto c = std::make_unique<Child>(kttest::binPath("ktconsoledriver"), std::vector<std::string>{"survive"});
    setenv("KELTRANE_ROOT", plain.c_str(), 1);
    if (!cwd.empty() && chdir(before) != 0) return nullptr;
    EXPECT_TRUE(c->waitForLine("ready", 90000)) << spelling << ": " << c->output();
    return c;
  }
  // A console joined beside the service: not an aquirer app (of a system
  // of its own), its watch sees the running service, and its app table
  // holds `apps` programs.
  static void expectJoined(Child &console, int apps, const std::string &spelling) {
    std::map<std::string, std::string> now;
    EXPECT_TRUE(kttest::eventually(
        [&] {
          now = state(console);
          return now["service"] == "1" && now["apps"] == std::to_string(apps);
        },
        30000, 250))
        << spelling << ": service=" << now["service"] << " apps=" << now["apps"] << "\n" << console.output();
    EXPECT_EQ(now["aquirer"], "0") << spelling << ":\n" << console.output();
  }
  static void quit(Child &console) {
    console.writeLine("quit");
    EXPECT_EQ(console.wait(60000), 0) << console.output();
  }
};

TEST_F(RootSpellingXproc, EverySpellingOfTheRootJoinsTheOneSystem) {
  const std::string root = root_.path();
  ASSERT_EQ(mkdir((root + "/sub").c_str(), 0700), 0);
  const std::string link = root + "-link";
  ASSERT_EQ(symlink(root.c_str(), link.c_str()), 0);
  const std::string parent = root.substr(0, root.rfind('/'));
  const std::string name = root.substr(root.rfind('/') + 1);

  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();

  struct Spelling {
    std::string root, cwd;
  };
  const std::vector<Spelling> spellings = {
      {root + "/", ""}, {root + "/./sub/..", ""}, {link, ""}, {"./" + name + "/", parent}};
  for (const Spelling &spelling : spellings) {
    SCOPED_TRACE(spelling.root);
    // A console of the spelled root joins the service's table beside it.
    auto console = start(spelling.root, spelling.cwd);
    ASSERT_NE(console, nullptr);
    expectJoined(*console, 2, spelling.root);
    // One console a user in the one system: a console started now with the
    // root spelled plainly finds that console running, hands over to it and
    // ends, without a window of its own.
    Child second(kttest::binPath("ktconsoledriver"), {"survive"});
    EXPECT_EQ(second.wait(60000), 0) << second.output();
    EXPECT_EQ(second.output().find("ready"), std::string::npos) << second.output();
    expectJoined(*console, 2, spelling.root);
    quit(*console);
  }
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(30000), 0);
  unlink(link.c_str());
}

// A bind mount of the root is the root, and a relative root the folder of
// the working folder: beside the running service, a console given the root
// through a bind mount (in a mount namespace of its own, so the mount ends
// with it) joins the service's system, and a second service given the root
// as a relative path says the service runs already and ends, without a
// crash, leaving the first the one aquirer app.
TEST_F(RootSpellingXproc, ABindMountAndARelativeRootJoinTheRunningSystem) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to bind mount in a mount namespace";
  if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespaces here";
  const std::string root = root_.path();
  const std::string bound = root + "-bound";
  ASSERT_EQ(mkdir(bound.c_str(), 0700), 0);
  const std::string parent = root.substr(0, root.rfind('/'));
  const std::string name = root.substr(root.rfind('/') + 1);

  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();

  const std::string script = "mount --bind \"$1\" \"$2\" || exit 90; KELTRANE_ROOT=\"$2\" exec \"$3\" survive";
  Child console("/usr/bin/unshare",
                {"-m", "/bin/sh", "-c", script, "sh", root, bound, kttest::binPath("ktconsoledriver")});
  ASSERT_TRUE(console.waitForLine("ready", 90000)) << console.output();
  expectJoined(console, 2, bound);

  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(chdir(parent.c_str()), 0);
  setenv("KELTRANE_ROOT", name.c_str(), 1);
  Child second("KeltraneService", {"/debug"});
  setenv("KELTRANE_ROOT", root.c_str(), 1);
  ASSERT_EQ(chdir(before), 0);
  EXPECT_EQ(second.wait(30000), 1) << second.output();  // ends: the service runs already

  expectJoined(console, 2, bound);
  quit(console);
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(30000), 0);
  EXPECT_EQ(rmdir(bound.c_str()), 0) << "the bind mount outlived its namespace";
}

}  // namespace
