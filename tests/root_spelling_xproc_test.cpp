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

}  // namespace
