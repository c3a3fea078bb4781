// A second local user (nobody, uid 65534) against programs run as root: the
// folders the programs keep (the agent's data folder, the service's data
// folder, the store's folder) are opened by the folder walk, which refuses a
// link that user put there, a folder of that user's, and a folder others may
// write, saying why and what to do, and makes nothing through them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/registry.h"
#include "tests/fake_passive_server.h"
#include "tests/test_root.h"

namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;

const std::string kNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

// Runs `command` as nobody; its exit code.
int asNobody(const std::string &command) { return std::system((kNobody + "sh -c \"" + command + "\"").c_str()); }

class WalkRefusals : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user (nobody)";
    if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "setpriv is not installed";
    // Nobody reaches into the root, and owns a folder of its own there.
    ASSERT_EQ(chmod(root_.path().c_str(), 0711), 0);
    theirs_ = root_.path() + "/theirs";
    ASSERT_EQ(mkdir(theirs_.c_str(), 0755), 0);
    ASSERT_EQ(chown(theirs_.c_str(), 65534, 65534), 0);
  }

  // Whether nothing was made in nobody's folder.
  bool theirsEmpty() const { return fs::is_empty(theirs_); }

  kttest::TestRoot root_;
  std::string theirs_;
};

// The agent run as root, its data folder ("Keltrane" in an application-data
// folder every user may add to, as /tmp) missing and nobody's link to a
// folder of nobody's in its place: the agent makes neither its "Remote" nor
// its "Scripts" folder there, and says why and what to do.
TEST_F(WalkRefusals, TheAgentMakesNothingThroughAnotherUsersLinkWhereItsDataFolderGoes) {
  const std::string appdata = platform::paths::appDataFolder(), data = platform::paths::dataFolder();
  fs::remove_all(data);
  fs::create_directories(appdata);
  ASSERT_EQ(chmod(appdata.c_str(), 01777), 0);
  ASSERT_EQ(asNobody("ln -s '" + theirs_ + "' '" + data + "'"), 0);

  kttest::FakePassiveServer server("s");
  reg::Key key;
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Remote", key), reg::Status::Success);
  key.writeString("KeltraneServer", "127.0.0.1");
  key.writeString("SharedSecret", "s");
  key.writeDword("TCPPort", server.dataPort());
  key.writeDword("TCPComPort", server.commandPort());
  kttest::Child agent("Remote", {"/debug"});
  EXPECT_TRUE(agent.waitForLine("Error: " + data + " is a link: remove the link (rm " + data +
                                    ") and let the program make the folder: the agent's folders are not made",
                                30000))
      << agent.output();
  agent.kill(SIGTERM);
  agent.wait(10000);
  EXPECT_TRUE(theirsEmpty()) << "made through the other user's link";
  fs::remove(data);
  ASSERT_EQ(chmod(appdata.c_str(), 0700), 0);
}

// Each way a data folder can be unsafe, against the service, the log
// writer and the alerter run as root: each refuses it, naming the folder,
// why, and the one thing to do about it.
TEST_F(WalkRefusals, EachRefusalOfTheDataFolderSaysWhatToDo) {
  const std::string appdata = platform::paths::appDataFolder(), data = platform::paths::dataFolder();
  struct Case {
    const char *what;
    std::function<void()> spoil;
    std::string root;  // KELTRANE_ROOT as given
    std::string said;
  } cases[] = {
      {"another user's link", [&] { ASSERT_EQ(asNobody("ln -s '" + theirs_ + "' '" + data + "'"), 0); },
       root_.path(), data + " is a link: remove the link (rm " + data + ") and let the program make the folder"},
      {"another user's folder", [&] { ASSERT_EQ(asNobody("mkdir -m 0755 '" + data + "'"), 0); }, root_.path(),
       data + " belongs to user 65534, not to this program's user (0) or root: give it to this program's user "
              "(chown 0 " + data + ")"},
      {"open to every user, sticky",
       [&] {
         ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
         ASSERT_EQ(chmod(data.c_str(), 01777), 0);
       },
       root_.path(),
       data + " can be written by other users (mode 1777): take their right to write it away (chmod go-w " + data +
           ")"},
      {"open to its group",
       [&] {
         ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
         ASSERT_EQ(chmod(data.c_str(), 0770), 0);
       },
       root_.path(),
       data + " can be written by other users (mode 0770): take their right to write it away (chmod go-w " + data +
           ")"},
  };
  struct Program {
    std::string run, before, after;  // the command's end; what the refusal line has around the reason
  } programs[] = {
      {"'" + kttest::binPath("KeltraneService") + "' /debug", "KeltraneService: the data folder is refused: ", "."},
      {"'" + kttest::binPath("KeltraneLogger") + "'", "KeltraneLogger: the data folder is refused: ", "."},
      {"'" + kttest::binPath("Keltrane-Alerter") + "'", "Keltrane-Alerter: the data folder is refused: ",
       "; the alerter stops."},
  };
  fs::create_directories(appdata);
  ASSERT_EQ(chmod(appdata.c_str(), 01777), 0);
  for (const Case &c : cases) {
    for (const Program &p : programs) {
      SCOPED_TRACE(std::string(c.what) + ": " + p.run);
      fs::remove_all(data);
      c.spoil();
      kttest::Child run("/bin/sh", {"-c", "cd '" + root_.path() + "/..' && KELTRANE_ROOT='" + c.root +
                                              "' QT_QPA_PLATFORM=offscreen exec " + p.run + " 2>&1"});
      EXPECT_EQ(run.wait(30000), 1);
      EXPECT_EQ(run.output(), p.before + c.said + p.after + "\n");
      EXPECT_TRUE(theirsEmpty()) << "made through the other user's link";
    }
  }
  fs::remove_all(data);
  ASSERT_EQ(chmod(appdata.c_str(), 0700), 0);
}

// The store's folder (the user's config folder) missing, and nobody's link
// to a folder of nobody's in its place (the root is one every user may add
// to, as /tmp): the agent run as root neither makes nor opens a store
// there; it stops, saying why and what to do.
TEST_F(WalkRefusals, AStoreFolderLinkedByAnotherUserIsRefused) {
  const std::string config = platform::paths::userConfigFolder();
  fs::remove_all(config);
  ASSERT_EQ(chmod(root_.path().c_str(), 01777), 0);
  ASSERT_EQ(asNobody("ln -s '" + theirs_ + "' '" + config + "'"), 0);
  kttest::Child run("/bin/sh", {"-c", "exec \"$0\" /debug 2>&1", kttest::binPath("Remote")});
  EXPECT_EQ(run.wait(30000), 1);
  EXPECT_NE(run.output().find(config + " is a link: remove the link (rm " + config +
                              ") and let the program make the folder"),
            std::string::npos)
      << run.output();
  EXPECT_TRUE(theirsEmpty()) << "made through the other user's link";
  fs::remove(config);
  ASSERT_EQ(chmod(root_.path().c_str(), 0700), 0);
}

}  // namespace
