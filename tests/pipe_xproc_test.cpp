// Pipes between real processes of the project.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "platform/peer_lines.h"
#include "platform/pipe.h"
#include "tests/pipe_pattern.h"
#include "tests/test_root.h"

namespace {

using kttest::Child;
using kttest::pipeTestPattern;
using kttest::TestRoot;
using platform::pipe::Error;
using platform::pipe::Instances;
using platform::pipe::Pipe;
using platform::pipe::Server;
using platform::pipe::ServerOptions;

const ServerOptions kOne{Instances::One, -1};
const ServerOptions kUnlimited{Instances::Unlimited, -1};

// Reads one whole message through a reader with a `limit`-byte buffer, as the
// system's pipe threads read. `*moreData` counts the MoreData answers.
Error readWhole(Pipe &p, size_t limit, std::vector<uint8_t> *out, int *moreData) {
  out->clear();
  *moreData = 0;
  std::vector<uint8_t> part;
  for (;;) {
    Error e = p.read(&part, limit, 20000);
    out->insert(out->end(), part.begin(), part.end());
    if (e != Error::MoreData) return e;
    ++*moreData;
  }
}

TEST(PipeXproc, MessagesOfEverySizeCrossIntactAndInOrder) {
  TestRoot root;
  Error e;
  Server s = Server::create("\\\\.\\pipe\\xfer", kUnlimited, &e);
  ASSERT_EQ(e, Error::None);
  const std::vector<size_t> sizes = {0, 2048, 300 * 1024, 300 * 1024, 5};
  std::vector<std::string> args = {"send", "\\\\.\\pipe\\xfer", "10000"};
  for (size_t n : sizes) args.push_back(std::to_string(n));
  Child sender("pipe_helper", args);
  Pipe p;
  ASSERT_EQ(s.accept(&p, 20000), Error::None);
  EXPECT_EQ(p.peerPid(), sender.pid());

  std::vector<uint8_t> msg;
  int more = 0;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(readWhole(p, 2048, &msg, &more), Error::None);
    EXPECT_EQ(msg, pipeTestPattern(sizes[i], static_cast<unsigned>(i)));
    // 300 KB through a 2048-byte buffer: 150 pieces, all but the last 234.
    EXPECT_EQ(more, sizes[i] > 2048 ? 149 : 0);
  }
  // The reader may drop the rest of a long message instead.
  size_t got = 0;
  std::vector<uint8_t> buf(2048);
  EXPECT_EQ(p.read(buf.data(), buf.size(), &got, 20000), Error::MoreData);
  EXPECT_EQ(platform::pipe::number(Error::MoreData), 234u);
  EXPECT_EQ(p.discardRest(20000), Error::None);
  ASSERT_EQ(readWhole(p, 2048, &msg, &more), Error::None);
  EXPECT_EQ(msg, pipeTestPattern(5, 4));

  ASSERT_EQ(p.write("done", 4), Error::None);
  EXPECT_TRUE(sender.waitForLine("sent", 20000)) << sender.output();
  EXPECT_EQ(sender.wait(20000), 0);
  EXPECT_EQ(p.read(&msg, 2048, 20000), Error::BrokenPipe);
}

TEST(PipeXproc, ServerInAnotherProcessEchoesEveryMessageBack) {
  TestRoot root;
  Child echo("pipe_helper", {"echo", "CKtrtestFFFFFFFF"});
  ASSERT_TRUE(echo.waitForLine("ready", 20000)) << echo.output();
  Error e;
  Pipe p = Pipe::connect("CKtrtestFFFFFFFF", 10000, &e);
  ASSERT_EQ(e, Error::None);
  EXPECT_EQ(p.peerPid(), echo.pid());
  const std::vector<size_t> sizes = {0, 2048, 300 * 1024, 1};
  for (size_t i = 0; i < sizes.size(); ++i)
    ASSERT_EQ(p.write(pipeTestPattern(sizes[i], 9 + static_cast<unsigned>(i)).data(), sizes[i], 20000), Error::None);
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::vector<uint8_t> msg;
    ASSERT_EQ(p.read(&msg, 1 << 20, 20000), Error::None);
    EXPECT_EQ(msg, pipeTestPattern(sizes[i], 9 + static_cast<unsigned>(i))) << i;
  }
  p.close();
  EXPECT_TRUE(echo.waitForLine("ended", 20000)) << echo.output();
  EXPECT_EQ(echo.wait(20000), 0);
}

TEST(PipeXproc, NameTakenByALiveServerIsRefusedAndADeadOnesIsTakenOver) {
  TestRoot root;
  for (const char *mode : {"one", "unlimited"}) {
    SCOPED_TRACE(mode);
    std::string name = std::string("KTRnamedpipetest_") + mode;
    Child holder("pipe_helper", {"hold", name, mode});
    ASSERT_TRUE(holder.waitForLine("ready", 20000)) << holder.output();
    Error e;
    EXPECT_FALSE(Server::create(name, kOne, &e).valid());
    EXPECT_EQ(e, Error::PipeBusy);
    EXPECT_FALSE(Server::create(name, kUnlimited, &e).valid());
    EXPECT_EQ(e, Error::PipeBusy);

    // Killed outright, the holder leaves its socket file behind.
    holder.kill(SIGKILL);
    holder.wait(20000);
    struct stat st;
    std::string path;
    ASSERT_EQ(platform::pipe::socketPath(name, &path), Error::None);
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_FALSE(Pipe::connect(name, 0, &e).valid());
    EXPECT_EQ(e, Error::FileNotFound);

    Server s = Server::create(name, kOne, &e);
    EXPECT_EQ(e, Error::None);
    Child client("pipe_helper", {"connect", name, "5000"});
    Pipe p;
    ASSERT_EQ(s.accept(&p, 20000), Error::None);
    ASSERT_EQ(p.write("mine", 4), Error::None);
    EXPECT_TRUE(client.waitForLine("got mine", 20000)) << client.output();
  }
}

TEST(PipeXproc, ClientOfABusySingleInstanceWaitsForTheNextInstance) {
  TestRoot root;
  Error e;
  Server s = Server::create("busy", kOne, &e);
  ASSERT_EQ(e, Error::None);
  Child first("pipe_helper", {"connect", "busy", "0"});
  Pipe instance;
  ASSERT_EQ(s.accept(&instance, 20000), Error::None);
  ASSERT_TRUE(first.waitForLine("connected", 20000));

  Child noWait("pipe_helper", {"connect", "busy", "0"});
  Child shortWait("pipe_helper", {"connect", "busy", "300"});
  Child waiter("pipe_helper", {"connect", "busy", "20000"});
  EXPECT_EQ(noWait.wait(20000), 1);
  EXPECT_EQ(noWait.output(), "error 231\n");
  EXPECT_EQ(shortWait.wait(20000), 1);
  EXPECT_EQ(shortWait.output(), "error 121\n");
  EXPECT_FALSE(waiter.waitForLine("connected", 300)) << "got in while the instance was connected";

  ASSERT_EQ(instance.write("one", 3), Error::None);
  EXPECT_TRUE(first.waitForLine("got one", 20000));
  instance.close();
  Server next = Server::create("busy", kOne, &e);
  ASSERT_EQ(e, Error::None);
  ASSERT_EQ(next.accept(&instance, 20000), Error::None);
  EXPECT_EQ(instance.peerPid(), waiter.pid());
  EXPECT_TRUE(waiter.waitForLine("connected", 20000));
  ASSERT_EQ(instance.write("two", 3), Error::None);
  EXPECT_TRUE(waiter.waitForLine("got two", 20000)) << waiter.output();
  EXPECT_EQ(waiter.wait(20000), 0);
}

class PipeXprocOtherUser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    struct passwd *pw = getpwnam("nobody");
    if (!pw) GTEST_SKIP() << "no user nobody";
    nobodyUid_ = pw->pw_uid;
    nobodyGid_ = pw->pw_gid;
  }
  void TearDown() override {
    std::error_code ec;
    if (!other_.empty()) std::filesystem::remove_all(other_, ec);
  }
  // The runtime folder that user nobody's programs use for this root (its
  // uid in the name), made and owned by nobody, with `folders` of its own in
  // it (real folders: its programs take no link in place of their own
  // folders).
  void nobodysFolder(const std::vector<std::string> &folders) {
    const std::string mine = platform::paths::runtimeFolder();
    const std::string name = mine.substr(mine.rfind('/') + 1);
    other_ = mine.substr(0, mine.rfind('/') + 1) + "kt-" + std::to_string(nobodyUid_) + "-" +
             name.substr(name.size() - 16);
    std::vector<std::string> all{""};
    all.insert(all.end(), folders.begin(), folders.end());
    for (const std::string &folder : all) {
      const std::string path = folder.empty() ? other_ : other_ + "/" + folder;
      ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
      ASSERT_EQ(chown(path.c_str(), nobodyUid_, nobodyGid_), 0);
    }
  }
  // Gives the socket `from` a second name `to`: a connect to either reaches
  // the one server behind it, whoever's folder the name is in.
  static void shareSocket(const std::string &from, const std::string &to) {
    ASSERT_EQ(link(from.c_str(), to.c_str()), 0) << from << " -> " << to << ": " << std::strerror(errno);
  }
  uid_t nobodyUid_ = 0;
  gid_t nobodyGid_ = 0;
  std::string other_;
};

TEST_F(PipeXprocOtherUser, ServerRefusesAPeerOfAnotherUid) {
  TestRoot root;
  Error e;
  Server s = Server::create("guarded", kUnlimited, &e);
  ASSERT_EQ(e, Error::None);
  // Open the folders and the socket to everyone, so only the server's own
  // check stands between the other user and the pipe.
  if (std::getenv("XDG_RUNTIME_DIR")) GTEST_SKIP() << "runtime folders are per user only on /dev/shm";
  std::string run = platform::paths::runtimeFolder();
  nobodysFolder({"pipe"});
  ASSERT_EQ(chmod((run + "/pipe/guarded").c_str(), 0666), 0);
  shareSocket(run + "/pipe/guarded", other_ + "/pipe/guarded");

  Child intruder("pipe_helper", {"asuser", "nobody", "connect", "guarded", "2000"});
  EXPECT_EQ(intruder.wait(20000), 1);
  EXPECT_EQ(intruder.output(), "error 5\n");
  // Its connection is still queued: the server takes it, refuses it and goes
  // on waiting.
  Pipe refused;
  EXPECT_EQ(s.accept(&refused, 500), Error::WaitTimeout);
  EXPECT_FALSE(refused.valid());
  EXPECT_EQ(s.refusedPeers(), 1u);

  // The server goes on serving its own user.
  Child own("pipe_helper", {"connect", "guarded", "5000"});
  Pipe p;
  ASSERT_EQ(s.accept(&p, 20000), Error::None);
  EXPECT_EQ(p.peerUid(), 0u);
  ASSERT_EQ(p.write("ok", 2), Error::None);
  EXPECT_TRUE(own.waitForLine("got ok", 20000));
}

// Every refusal of a peer of another user is told, under the peer-line
// scope of that user: what the server logs of it is bounded by the gate.
TEST_F(PipeXprocOtherUser, ARefusedPeerIsToldUnderItsUsersPeerScope) {
  TestRoot root;
  if (std::getenv("XDG_RUNTIME_DIR")) GTEST_SKIP() << "runtime folders are per user only on /dev/shm";
  ServerOptions options;
  std::vector<std::string> told;
  options.onRefused = [&told](uid_t uid, gid_t, pid_t) {
    const std::string *peer = platform::peer_lines::currentPeer();
    told.push_back(std::to_string(uid) + " as " + (peer != nullptr ? *peer : "no peer"));
  };
  Error e;
  Server s = Server::create("noted", options, &e);
  ASSERT_EQ(e, Error::None);
  std::string run = platform::paths::runtimeFolder();
  nobodysFolder({"pipe"});
  ASSERT_EQ(chmod((run + "/pipe/noted").c_str(), 0666), 0);
  shareSocket(run + "/pipe/noted", other_ + "/pipe/noted");
  auto intrude = [&] {
    Child intruder("pipe_helper", {"asuser", "nobody", "connect", "noted", "2000"});
    Pipe refused;
    const unsigned before = s.refusedPeers();
    for (int i = 0; i < 100 && s.refusedPeers() == before; ++i) EXPECT_NE(s.accept(&refused, 200), Error::None);
    EXPECT_EQ(intruder.wait(20000), 1);
  };
  for (int i = 0; i < 3; ++i) intrude();
  const std::string one = std::to_string(nobodyUid_) + " as user " + std::to_string(nobodyUid_);
  EXPECT_EQ(told, (std::vector<std::string>{one, one, one}));
  EXPECT_EQ(s.refusedPeers(), 3u);
  EXPECT_EQ(platform::peer_lines::currentPeer(), nullptr) << "the scope ends with the call";
}

TEST_F(PipeXprocOtherUser, ClientRefusesAServerOfAnotherUid) {
  TestRoot root;
  // The other user serves a pipe in folders it owns, lets our group in, and
  // its socket has a name in our pipe folder.
  if (std::getenv("XDG_RUNTIME_DIR")) GTEST_SKIP() << "runtime folders are per user only on /dev/shm";
  std::string run = platform::paths::runtimeFolder();
  nobodysFolder({"pipe", "pipe-lock"});
  Child impostor("pipe_helper", {"asuser", "nobody", "hold", "CKtrroot1", "unlimited", std::to_string(getegid())});
  ASSERT_TRUE(impostor.waitForLine("ready", 20000)) << impostor.output();
  ASSERT_TRUE(mkdir((run + "/pipe").c_str(), 0700) == 0 || errno == EEXIST);
  shareSocket(other_ + "/pipe/CKtrroot1", run + "/pipe/CKtrroot1");
  Error e;
  Pipe p = Pipe::connect("CKtrroot1", 5000, &e);
  EXPECT_FALSE(p.valid());
  EXPECT_EQ(e, Error::AccessDenied);
}

}  // namespace
