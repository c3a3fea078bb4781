// A root is known by its folder, not by how KELTRANE_ROOT spells it: beside
// a running KeltraneService of a root, programs started with the root
// spelled with a trailing slash, with "." and "..", through a link and as a
// relative path all join the service's system (its app table, with the
// service as the one aquirer app) instead of making a second system over
// the same store.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;

class RootSpellingXproc : public kttest::XprocTest {
 protected:
  // Starts a test app with KELTRANE_ROOT spelled `spelling` and, when
  // `cwd` is set, from that folder; waits until it has joined.
  static std::unique_ptr<Child> start(const std::string &spelling, const std::string &window,
                                      const std::string &cwd = "") {
    const std::string plain = std::getenv("KELTRANE_ROOT");
    char before[4096];
    if (getcwd(before, sizeof before) == nullptr) return nullptr;
    setenv("KELTRANE_ROOT", spelling.c_str(), 1);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) return nullptr;
    auto c = std::make_unique<Child>(kttest::binPath("ktapp"), std::vector<std::string>{window, "3"});
    setenv("KELTRANE_ROOT", plain.c_str(), 1);
    if (!cwd.empty() && chdir(before) != 0) return nullptr;
    EXPECT_TRUE(c->waitForLine("ready")) << spelling << ": " << c->output();
    return c;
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
  std::vector<std::unique_ptr<Child>> apps;
  for (size_t i = 0; i < spellings.size(); ++i) {
    auto app = start(spellings[i].root, std::to_string(300 + i), spellings[i].cwd);
    ASSERT_NE(app, nullptr);
    // Joined beside the service (slot 0, the aquirer app): never an aquirer
    // app of a system of its own.
    const std::string out = app->output();
    EXPECT_NE(out.find(" aquirer=0 count=" + std::to_string(i + 2) + "\n"), std::string::npos)
        << spellings[i].root << ":\n" << out;
    EXPECT_EQ(out.find("slot=0 aquirer=1"), std::string::npos) << spellings[i].root << ":\n" << out;
    apps.push_back(std::move(app));
  }
  // Every program is in the one table.
  ASSERT_TRUE(apps.front()->writeLine("state"));
  EXPECT_TRUE(apps.front()->waitForLine("slot=1 aquirer=0 count=" + std::to_string(spellings.size() + 1)))
      << apps.front()->output();
  for (auto &app : apps) {
    app->writeLine("quit");
    EXPECT_EQ(app->wait(), 0) << app->output();
  }
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(30000), 0);
  unlink(link.c_str());
}

// A bind mount of the root is the root, and a relative root the folder of
// the working folder: beside the running service, an app given the root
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

  const std::string script = "mount --bind \"$1\" \"$2\" || exit 90; KELTRANE_ROOT=\"$2\" exec \"$3\" 310 3";
  Child app("/usr/bin/unshare", {"-m", "/bin/sh", "-c", script, "sh", root, bound, kttest::binPath("ktapp")});
  ASSERT_TRUE(app.waitForLine("ready")) << app.output();
  EXPECT_NE(app.output().find(" aquirer=0 count=2\n"), std::string::npos) << app.output();
  EXPECT_EQ(app.output().find("slot=0 aquirer=1"), std::string::npos) << app.output();

  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(chdir(parent.c_str()), 0);
  setenv("KELTRANE_ROOT", name.c_str(), 1);
  Child second("KeltraneService", {"/debug"});
  setenv("KELTRANE_ROOT", root.c_str(), 1);
  ASSERT_EQ(chdir(before), 0);
  EXPECT_EQ(second.wait(30000), 1) << second.output();  // ends: the service runs already

  ASSERT_TRUE(app.writeLine("state"));
  EXPECT_TRUE(app.waitForLine("slot=1 aquirer=0 count=2")) << app.output();
  app.writeLine("quit");
  EXPECT_EQ(app.wait(), 0) << app.output();
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(30000), 0);
  EXPECT_EQ(rmdir(bound.c_str()), 0) << "the bind mount outlived its namespace";
}

}  // namespace
