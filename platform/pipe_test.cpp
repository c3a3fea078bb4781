#include "platform/pipe.h"
#include "platform/sync.h"
#include "platform/paths.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using platform::pipe::Error;
using platform::pipe::Instances;
using platform::pipe::Pipe;
using platform::pipe::Server;
using platform::pipe::ServerOptions;

const ServerOptions kOne{Instances::One, -1};
const ServerOptions kUnlimited{Instances::Unlimited, -1};

class PipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktpXXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KELTRANE_ROOT");
    std::string cmd = "rm -rf " + root_;
    (void)std::system(cmd.c_str());
  }

  std::string sockPath(const std::string &bare) const { return platform::paths::join(platform::paths::runtimeFolder("pipe"), bare); }

  // A connected pair through a server of `name`.
  void connectPair(const std::string &name, Pipe *server, Pipe *client, const ServerOptions &opt = kUnlimited) {
    Error e;
    server_ = Server::create(name, opt, &e);
    ASSERT_EQ(e, Error::None);
    auto accepted = std::async(std::launch::async, [&] { return server_.accept(server, 5000); });
    *client = Pipe::connect(name, 5000, &e);
    ASSERT_EQ(e, Error::None);
    ASSERT_EQ(accepted.get(), Error::None);
    ASSERT_TRUE(server->valid());
    ASSERT_TRUE(client->valid());
  }

  // A plain socket connected to the pipe's socket file, past the layer.
  int rawConnect(const std::string &bare) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string p = sockPath(bare);
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
      ::close(fd);
      return -1;
    }
    struct timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
  }

  static std::vector<uint8_t> rawRecv(int fd, size_t n) {
    std::vector<uint8_t> out(n);
    size_t got = 0;
    while (got < n) {
      ssize_t r = ::recv(fd, out.data() + got, n - got, 0);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
  }

  static std::vector<uint8_t> pattern(size_t n, unsigned seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 131 + seed * 7 + (i >> 8)) & 0xff);
    return v;
  }

  std::string root_;
  Server server_;
};

TEST_F(PipeTest, NamesMapToSocketFilesInThePipeFolder) {
  struct Case {
    std::string name;
    bool ok;
    std::string bare;
  };
  const Case cases[] = {
      {"\\\\.\\pipe\\KTRnamedpipealice5", true, "KTRnamedpipealice5"},
      {"\\\\.\\PIPE\\KeltraneLoggeralice", true, "KeltraneLoggeralice"},
      {"CKtralice1A2B", true, "CKtralice1A2B"},
      {"sub\\name", true, "sub\\name"},
      {"", false, ""},
      {"\\\\.\\pipe\\", false, ""},
      {".", false, ""},
      {"..", false, ""},
      {"\\\\.\\pipe\\..", false, ""},
      {"a/b", false, ""},
      {"\\\\.\\pipe\\../../etc/x", false, ""},
      {"\\\\server\\pipe\\x", false, ""},
      {std::string("a\0b", 3), false, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string bare = "unchanged";
    EXPECT_EQ(platform::pipe::bareName(c.name, &bare), c.ok);
    std::string path;
    Error e = platform::pipe::socketPath(c.name, &path);
    if (c.ok) {
      EXPECT_EQ(bare, c.bare);
      EXPECT_EQ(e, Error::None);
      EXPECT_EQ(path, sockPath(c.bare));
    } else {
      EXPECT_EQ(e, Error::InvalidName);
      Error ce;
      EXPECT_FALSE(Pipe::connect(c.name, 0, &ce).valid());
      EXPECT_EQ(ce, Error::InvalidName);
      EXPECT_FALSE(Server::create(c.name, kOne, &ce).valid());
      EXPECT_EQ(ce, Error::InvalidName);
    }
  }
}

// A machine-wide pipe is an absolute socket path outside the runtime folder;
// paths with "." or ".." components or an empty component are refused.
TEST_F(PipeTest, MachineWidePipeIsItsOwnSocketPath) {
  for (const char *bad : {"/", "/a/../b", "/a/./b", "/a//b", "/a/b/", "/.."}) {
    SCOPED_TRACE(bad);
    std::string path;
    EXPECT_EQ(platform::pipe::socketPath(bad, &path), Error::InvalidName);
  }
  std::string folder = root_ + "/web";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string name = folder + "/pipe";
  std::string path;
  ASSERT_EQ(platform::pipe::socketPath(name, &path), Error::None);
  EXPECT_EQ(path, name);
  Pipe server, client;
  connectPair(name, &server, &client);
  struct stat st{};
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(access((name + ".lock").c_str(), F_OK), 0);
  ASSERT_EQ(client.write("ab", 2), Error::None);
  std::vector<uint8_t> got;
  ASSERT_EQ(server.read(&got, 16, 5000), Error::None);
  EXPECT_EQ(std::string(got.begin(), got.end()), "ab");
  // A second server of the same path is refused while the first lives.
  Error e;
  EXPECT_FALSE(Server::create(name, kUnlimited, &e).valid());
  EXPECT_EQ(e, Error::PipeBusy);
}

// With a socket group the socket file is group-accessible and of that group.
TEST_F(PipeTest, MachineWidePipeTakesItsGroup) {
  const std::string name = root_ + "/webpipe";
  ServerOptions opt = kUnlimited;
  opt.socketGid = static_cast<long>(getegid());
  Error e;
  Server s = Server::create(name, opt, &e);
  ASSERT_EQ(e, Error::None);
  struct stat st{};
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_EQ(st.st_gid, getegid());
}

TEST_F(PipeTest, SocketPathLongerThan107BytesIsRefusedNotCut) {
  size_t base = sockPath("").size();
  std::string fits(107 - base, 'n');
  std::string tooLong(108 - base, 'n');
  Error e;
  Server s = Server::create(fits, kOne, &e);
  EXPECT_EQ(e, Error::None);
  EXPECT_TRUE(s.valid());
  EXPECT_FALSE(Server::create(tooLong, kOne, &e).valid());
  EXPECT_EQ(e, Error::FilenameTooLong);
  EXPECT_FALSE(Pipe::connect(tooLong, 0, &e).valid());
  EXPECT_EQ(e, Error::FilenameTooLong);
  EXPECT_STREQ(platform::pipe::toString(e), "The filename or extension is too long.");
}

TEST_F(PipeTest, ErrorNumbersAndTextsAreTheSystemsOwn) {
  struct Case {
    Error error;
    uint32_t number;
    const char *text;
  };
  const Case cases[] = {
      {Error::None, 0, "The operation completed successfully."},
      {Error::FileNotFound, 2, "The system cannot find the file specified."},
      {Error::AccessDenied, 5, "Access is denied."},
      {Error::InvalidHandle, 6, "The handle is invalid."},
      {Error::BrokenPipe, 109, "The pipe has been ended."},
      {Error::SemTimeout, 121, "The semaphore timeout period has expired."},
      {Error::PipeBusy, 231, "All pipe instances are busy."},
      {Error::NoData, 232, "The pipe is being closed."},
      {Error::PipeNotConnected, 233, "No process is on the other end of the pipe."},
      {Error::MoreData, 234, "More data is available."},
      {Error::WaitTimeout, 258, "The wait operation timed out."},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(platform::pipe::number(c.error), c.number);
    EXPECT_EQ(platform::pipe::errorText(c.number), c.text);
    EXPECT_STREQ(platform::pipe::toString(c.error), c.text);
  }
  EXPECT_EQ(platform::pipe::errorText(4242u), "Unknown error 4242.");
  EXPECT_STREQ(platform::pipe::toString(static_cast<Error>(4242)), "Unknown error.");
}

TEST_F(PipeTest, WireCarriesStatusThenLittleEndianLengthPrefixedMessages) {
  Error e;
  Server s = Server::create("wire", kUnlimited, &e);
  ASSERT_EQ(e, Error::None);
  int raw = rawConnect("wire");
  ASSERT_GE(raw, 0);
  Pipe p;
  ASSERT_EQ(s.accept(&p, 5000), Error::None);
  EXPECT_EQ(rawRecv(raw, 4), (std::vector<uint8_t>{0, 0, 0, 0}));

  ASSERT_EQ(p.write("abc", 3), Error::None);
  ASSERT_EQ(p.write("", 0), Error::None);
  std::vector<uint8_t> big(0x10203, 0x5a);
  ASSERT_EQ(p.write(big.data(), big.size()), Error::None);
  EXPECT_EQ(rawRecv(raw, 11), (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0}));
  EXPECT_EQ(rawRecv(raw, 4), (std::vector<uint8_t>{0x03, 0x02, 0x01, 0x00}));
  EXPECT_EQ(rawRecv(raw, big.size()), big);

  const uint8_t in[] = {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 1, 0, 0, 0, 'z'};
  ASSERT_EQ(::send(raw, in, sizeof in, 0), static_cast<ssize_t>(sizeof in));
  std::vector<uint8_t> msg;
  EXPECT_EQ(p.read(&msg, 2048, 5000), Error::None);
  EXPECT_EQ(std::string(msg.begin(), msg.end()), "hello");
  EXPECT_EQ(p.read(&msg, 2048, 5000), Error::None);
  EXPECT_TRUE(msg.empty());
  EXPECT_EQ(p.read(&msg, 2048, 5000), Error::None);
  EXPECT_EQ(std::string(msg.begin(), msg.end()), "z");
  ::close(raw);
  EXPECT_EQ(p.read(&msg, 2048, 5000), Error::BrokenPipe);
}

TEST_F(PipeTest, HalfMessageIsKeptOverAReadTimeOut) {
  Error e;
  Server s = Server::create("half", kUnlimited, &e);
  int raw = rawConnect("half");
  ASSERT_GE(raw, 0);
  Pipe p;
  ASSERT_EQ(s.accept(&p, 5000), Error::None);
  rawRecv(raw, 4);

  // Two bytes of the header, then the rest of it and half of a long body,
  // then the other half: each read that runs out of time keeps what came.
  std::vector<uint8_t> body = pattern(40000, 3);
  std::vector<uint8_t> wire = {0x40, 0x9c, 0, 0};
  wire.insert(wire.end(), body.begin(), body.end());
  std::vector<uint8_t> msg;
  ASSERT_EQ(::send(raw, wire.data(), 2, 0), 2);
  EXPECT_EQ(p.read(&msg, 100000, 30), Error::WaitTimeout);
  ASSERT_EQ(::send(raw, wire.data() + 2, 20002, 0), 20002);
  EXPECT_EQ(p.read(&msg, 100000, 30), Error::WaitTimeout);
  EXPECT_TRUE(msg.empty());
  ASSERT_EQ(::send(raw, wire.data() + 20004, wire.size() - 20004, 0), static_cast<ssize_t>(wire.size() - 20004));
  EXPECT_EQ(p.read(&msg, 100000, 5000), Error::None);
  EXPECT_EQ(msg, body);
  ::close(raw);
}

TEST_F(PipeTest, LongMessageGivesMoreDataAndTheRestOrCanBeDropped) {
  Pipe srv, cli;
  connectPair("more", &srv, &cli);
  std::vector<uint8_t> longMsg = pattern(5000, 1);
  ASSERT_EQ(cli.write(longMsg.data(), longMsg.size()), Error::None);
  ASSERT_EQ(cli.write(longMsg.data(), longMsg.size()), Error::None);
  ASSERT_EQ(cli.write("next", 4), Error::None);
  ASSERT_EQ(cli.write("", 0), Error::None);

  std::vector<uint8_t> all, part;
  EXPECT_EQ(srv.read(&part, 2048, 5000), Error::MoreData);
  EXPECT_EQ(part.size(), 2048u);
  all.insert(all.end(), part.begin(), part.end());
  EXPECT_EQ(srv.read(&part, 2048, 5000), Error::MoreData);
  all.insert(all.end(), part.begin(), part.end());
  EXPECT_EQ(srv.read(&part, 2048, 5000), Error::None);
  EXPECT_EQ(part.size(), 5000u - 4096u);
  all.insert(all.end(), part.begin(), part.end());
  EXPECT_EQ(all, longMsg);

  EXPECT_EQ(srv.read(&part, 2048, 5000), Error::MoreData);
  EXPECT_EQ(srv.discardRest(5000), Error::None);
  EXPECT_EQ(srv.read(&part, 2048, 5000), Error::None);
  EXPECT_EQ(std::string(part.begin(), part.end()), "next");
  // A zero-length message fits even a zero-byte buffer.
  size_t got = 99;
  EXPECT_EQ(srv.read(nullptr, 0, &got, 5000), Error::None);
  EXPECT_EQ(got, 0u);
}

TEST_F(PipeTest, PeerLeavingGivesBrokenPipeOnReadAndNoDataOnWrite) {
  Pipe srv, cli;
  connectPair("gone", &srv, &cli);
  ASSERT_EQ(cli.write("last", 4), Error::None);
  cli.close();
  EXPECT_FALSE(cli.valid());
  std::vector<uint8_t> msg;
  EXPECT_EQ(srv.read(&msg, 2048, 5000), Error::None);  // what was sent still arrives
  EXPECT_EQ(srv.read(&msg, 2048, 5000), Error::BrokenPipe);
  EXPECT_EQ(srv.write("x", 1, 5000), Error::NoData);
  EXPECT_EQ(cli.write("x", 1), Error::InvalidHandle);
  EXPECT_EQ(cli.read(&msg, 10), Error::InvalidHandle);
}

// How many of a message's bytes left: all of it, none when nothing could be
// written, and part of it when the time-out struck with the peer not reading.
TEST_F(PipeTest, WriteReportsTheMessageBytesThatLeft) {
  Pipe srv, cli;
  connectPair("count", &srv, &cli);
  size_t written = 99;
  ASSERT_EQ(cli.write("hello", 5, 5000, &written), Error::None);
  EXPECT_EQ(written, 5u);

  const std::vector<uint8_t> big(8 << 20, 7);  // far more than the socket holds
  EXPECT_EQ(cli.write(big.data(), big.size(), 200, &written), Error::WaitTimeout);
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, big.size());

  written = 99;
  EXPECT_EQ(cli.write("x", 1, 5000, &written), Error::PipeNotConnected);  // the time-out ended the connection
  EXPECT_EQ(written, 0u);
  Pipe none;
  written = 99;
  EXPECT_EQ(none.write("x", 1, 5000, &written), Error::InvalidHandle);
  EXPECT_EQ(written, 0u);
}

// With holdPartialWrites, a message cut by the time-out counts as written
// and its rest waits in the pipe: the connection stays, the rest goes out
// first at the next write once the peer reads, and the peer reads every
// message whole and in order. While the rest waits the peer has not read
// all and the queue is not empty.
TEST_F(PipeTest, AWriteCutByItsTimeOutKeepsTheRestForTheNextOne) {
  Pipe srv, cli;
  connectPair("held", &srv, &cli);
  cli.holdPartialWrites(true);
  std::vector<uint8_t> big(8 << 20);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  size_t written = 0;
  EXPECT_EQ(cli.write(big.data(), big.size(), 200, &written), Error::WaitTimeout);
  EXPECT_EQ(written, big.size());
  EXPECT_EQ(cli.peerReadAll(), Error::WaitTimeout);
  EXPECT_GT(cli.queuedBytes(), 0);
  // Still no room: the next message waits whole, nothing of it left.
  written = 99;
  EXPECT_EQ(cli.write("after", 5, 0, &written), Error::WaitTimeout);
  EXPECT_EQ(written, 0u);

  std::vector<uint8_t> got;
  std::thread reader([&] {
    std::vector<uint8_t> m;
    EXPECT_EQ(srv.read(&got, big.size(), 30000), Error::None);
    EXPECT_EQ(srv.read(&m, 100, 30000), Error::None);
    EXPECT_EQ(std::string(m.begin(), m.end()), "after");
  });
  EXPECT_EQ(cli.write("after", 5, 30000, &written), Error::None);
  EXPECT_EQ(written, 5u);
  reader.join();
  EXPECT_TRUE(got == big);
  EXPECT_EQ(cli.flush(5000), Error::None);
  EXPECT_EQ(cli.queuedBytes(), 0);
}

TEST_F(PipeTest, DisconnectWakesABlockedReaderAndEndsBothSides) {
  Pipe srv, cli;
  connectPair("disc", &srv, &cli);
  auto blocked = std::async(std::launch::async, [&] {
    std::vector<uint8_t> msg;
    return srv.read(&msg, 2048, 10000);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(srv.disconnect(), Error::None);
  EXPECT_EQ(blocked.get(), Error::BrokenPipe);
  std::vector<uint8_t> msg;
  EXPECT_EQ(cli.read(&msg, 2048, 5000), Error::BrokenPipe);
  EXPECT_EQ(cli.write("x", 1, 5000), Error::NoData);
  EXPECT_EQ(srv.read(&msg, 2048, 0), Error::PipeNotConnected);
  EXPECT_EQ(srv.write("x", 1, 0), Error::PipeNotConnected);
  EXPECT_TRUE(srv.valid());
}

TEST_F(PipeTest, AcceptTimesOutOrIsWokenByTheStopDescriptor) {
  Error e;
  Server s = Server::create("stop", kUnlimited, &e);
  Pipe p;
  EXPECT_EQ(s.accept(&p, 30), Error::WaitTimeout);
  int stop = eventfd(0, EFD_CLOEXEC);
  auto waiting = std::async(std::launch::async, [&] { return s.accept(&p, 10000, stop); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  uint64_t one = 1;
  ASSERT_EQ(write(stop, &one, sizeof one), 8);
  EXPECT_EQ(waiting.get(), Error::OperationAborted);
  // The stop event stays set (the caller resets it), and the server still
  // works for a client after the caller has reset it.
  EXPECT_EQ(s.accept(&p, 1000, stop), Error::OperationAborted);
  uint64_t v;
  ASSERT_EQ(read(stop, &v, sizeof v), 8);
  auto accepted = std::async(std::launch::async, [&] { return s.accept(&p, 5000, stop); });
  Pipe c = Pipe::connect("stop", 5000, &e);
  EXPECT_EQ(e, Error::None);
  EXPECT_EQ(accepted.get(), Error::None);
  ::close(stop);

  Server none;
  EXPECT_EQ(none.accept(&p, 0), Error::InvalidHandle);
  EXPECT_FALSE(none.valid());
}

// Every wait of the layer on a thread with a stop (an aquirer's: the web
// image's links, the log and the apps' pipes it writes to) ends at the
// thread's stop, or at a person's change, asked for from another thread,
// instead of at its time-out of a minute: a read of a silent peer, a write
// and a flush to one that reads nothing, a connect to a name nobody serves.
TEST_F(PipeTest, EveryWaitEndsAtTheThreadsStopOrChange) {
  using Clock = std::chrono::steady_clock;
  Pipe srv, cli;
  connectPair("stopped", &srv, &cli);
  std::vector<uint8_t> big(8 << 20, 0x5a);
  struct Case {
    const char *what;
    bool change;
    std::function<Error()> wait;
  };
  const std::vector<Case> cases = {
      {"read", false, [&] { std::vector<uint8_t> m; return cli.read(&m, 100, 60000); }},
      {"read at a change", true, [&] { std::vector<uint8_t> m; return cli.read(&m, 100, 60000); }},
      {"connect", false, [&] { Error e = Error::None; (void)Pipe::connect("nobody", 60000, &e); return e; }},
      {"write", false, [&] { return srv.write(big.data(), big.size(), 60000); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<platform::sync::StopToken> stop = platform::sync::StopToken::create();
    ASSERT_TRUE(stop);
    std::thread asker([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (c.change) stop->change();
      else stop->request();
    });
    const auto from = Clock::now();
    Error e;
    {
      const platform::sync::ThreadStopScope scope(stop);
      e = c.wait();
    }
    const auto took = Clock::now() - from;
    asker.join();
    EXPECT_EQ(e, Error::OperationAborted);
    EXPECT_LT(took, std::chrono::seconds(10));
  }
}

TEST_F(PipeTest, SingleInstanceNameIsBusyWhileConnectedAndFreeAfterClose) {
  Error e;
  Server s = Server::create("one", kOne, &e);
  ASSERT_EQ(e, Error::None);
  EXPECT_FALSE(Server::create("one", kOne, &e).valid());
  EXPECT_EQ(e, Error::PipeBusy);
  EXPECT_FALSE(Server::create("one", kUnlimited, &e).valid());
  EXPECT_EQ(e, Error::PipeBusy);

  Pipe inst;
  auto accepted = std::async(std::launch::async, [&] { return s.accept(&inst, 5000); });
  Pipe first = Pipe::connect("one", 0, &e);
  ASSERT_EQ(e, Error::None);
  ASSERT_EQ(accepted.get(), Error::None);
  EXPECT_FALSE(s.valid());  // the instance went to the connected pipe

  EXPECT_FALSE(Pipe::connect("one", 0, &e).valid());
  EXPECT_EQ(e, Error::PipeBusy);
  EXPECT_FALSE(Pipe::connect("one", 100, &e).valid());
  EXPECT_EQ(e, Error::SemTimeout);
  EXPECT_FALSE(Server::create("one", kOne, &e).valid());
  EXPECT_EQ(e, Error::PipeBusy);

  // Disconnected, the instance still holds the name.
  EXPECT_EQ(inst.disconnect(), Error::None);
  EXPECT_FALSE(Pipe::connect("one", 0, &e).valid());
  EXPECT_EQ(e, Error::PipeBusy);

  inst.close();
  EXPECT_FALSE(Pipe::connect("one", 0, &e).valid());
  EXPECT_EQ(e, Error::FileNotFound);
  struct stat st;
  EXPECT_NE(stat(sockPath("one").c_str(), &st), 0);

  Server again = Server::create("one", kOne, &e);
  EXPECT_EQ(e, Error::None);
  accepted = std::async(std::launch::async, [&] { return again.accept(&inst, 5000); });
  Pipe second = Pipe::connect("one", 0, &e);
  EXPECT_EQ(e, Error::None);
  EXPECT_EQ(accepted.get(), Error::None);
}

TEST_F(PipeTest, ClientQueuedBehindTheSingleInstanceIsTurnedAwayAsBusy) {
  Error e;
  Server s = Server::create("queue", kOne, &e);
  // Two clients queue before the server accepts: one gets the instance, the
  // other learns the name is busy instead of hanging on a dead connection.
  auto a = std::async(std::launch::async, [] {
    Error err;
    Pipe p = Pipe::connect("queue", 0, &err);
    return std::make_pair(err, std::move(p));
  });
  auto b = std::async(std::launch::async, [] {
    Error err;
    Pipe p = Pipe::connect("queue", 0, &err);
    return std::make_pair(err, std::move(p));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Pipe inst;
  ASSERT_EQ(s.accept(&inst, 5000), Error::None);
  auto ra = a.get();
  auto rb = b.get();
  std::vector<Error> results = {ra.first, rb.first};
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<Error>{Error::None, Error::PipeBusy}));
  Pipe &winner = ra.first == Error::None ? ra.second : rb.second;
  ASSERT_EQ(inst.write("hi", 2), Error::None);
  std::vector<uint8_t> msg;
  EXPECT_EQ(winner.read(&msg, 10, 5000), Error::None);
  EXPECT_EQ(std::string(msg.begin(), msg.end()), "hi");
}

TEST_F(PipeTest, ConnectWaitsForANameThatAppearsAndTimesOutOnAnAbsentOne) {
  Error e;
  EXPECT_FALSE(Pipe::connect("later", 0, &e).valid());
  EXPECT_EQ(e, Error::FileNotFound);
  EXPECT_FALSE(Pipe::connect("later", 80, &e).valid());
  EXPECT_EQ(e, Error::SemTimeout);

  Server s;
  Pipe inst;
  std::thread maker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Error me;
    s = Server::create("later", kUnlimited, &me);
    s.accept(&inst, 5000);
  });
  Pipe c = Pipe::connect("later", 5000, &e);
  maker.join();
  EXPECT_EQ(e, Error::None);
  EXPECT_TRUE(c.valid());
  EXPECT_EQ(c.name(), "later");
  EXPECT_EQ(c.peerUid(), geteuid());
  EXPECT_EQ(inst.peerPid(), getpid());
}

TEST_F(PipeTest, DeadServersSocketFileIsTakenOver) {
  // A socket file with no server behind it, as a killed server leaves it.
  std::string path;
  ASSERT_EQ(platform::pipe::socketPath("stale", &path), Error::None);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  ::close(fd);

  Error e;
  EXPECT_FALSE(Pipe::connect("stale", 0, &e).valid());
  EXPECT_EQ(e, Error::FileNotFound);
  Server s = Server::create("stale", kOne, &e);
  EXPECT_EQ(e, Error::None);
  Pipe inst;
  auto accepted = std::async(std::launch::async, [&] { return s.accept(&inst, 5000); });
  Pipe c = Pipe::connect("stale", 1000, &e);
  EXPECT_EQ(e, Error::None);
  EXPECT_EQ(accepted.get(), Error::None);
}

TEST_F(PipeTest, SocketAndFoldersArePrivate) {
  Error e;
  Server s = Server::create("\\\\.\\pipe\\private", kUnlimited, &e);
  ASSERT_EQ(e, Error::None);
  struct stat st;
  ASSERT_EQ(stat(sockPath("private").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(platform::paths::runtimeFolder("pipe").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  s.close();
  EXPECT_NE(stat(sockPath("private").c_str(), &st), 0);
}

// Socket files that a killed server left behind are swept; a live server's
// and another name's stay.
TEST_F(PipeTest, SweepRemovesOnlyTheSocketsOfEndedServers) {
  Error e;
  Server live = Server::create("KTRsweep1", kOne, &e);
  ASSERT_EQ(e, Error::None);
  // A killed server: its socket file, no name lock.
  for (const char *name : {"KTRsweep2", "Other3"}) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sockPath(name).c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  EXPECT_EQ(Server::sweepDead("\\\\.\\pipe\\KTRsweep"), 1);
  struct stat st;
  EXPECT_EQ(stat(sockPath("KTRsweep1").c_str(), &st), 0);
  EXPECT_NE(stat(sockPath("KTRsweep2").c_str(), &st), 0);
  EXPECT_EQ(stat(sockPath("Other3").c_str(), &st), 0);
}

TEST_F(PipeTest, UnlimitedServerServesManyClientsAtOnce) {
  Error e;
  Server s = Server::create("many", kUnlimited, &e);
  ASSERT_EQ(e, Error::None);
  constexpr int kClients = 5;
  std::vector<std::future<std::string>> clients;
  for (int i = 0; i < kClients; ++i)
    clients.push_back(std::async(std::launch::async, [i] {
      Error ce;
      Pipe c = Pipe::connect("many", 5000, &ce);
      std::string text = "client" + std::to_string(i);
      if (ce != Error::None || c.write(text.data(), text.size()) != Error::None) return std::string("fail");
      std::vector<uint8_t> reply;
      if (c.read(&reply, 100, 5000) != Error::None) return std::string("fail");
      return std::string(reply.begin(), reply.end());
    }));
  std::vector<Pipe> inst(kClients);
  for (Pipe &p : inst) ASSERT_EQ(s.accept(&p, 5000), Error::None);
  for (Pipe &p : inst) {
    std::vector<uint8_t> msg;
    ASSERT_EQ(p.read(&msg, 100, 5000), Error::None);
    msg.insert(msg.end(), {'!'});
    ASSERT_EQ(p.write(msg.data(), msg.size()), Error::None);
  }
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(clients[i].get(), "client" + std::to_string(i) + "!");

  // Closing the server frees the name and leaves its connected pipes working.
  Pipe kept;
  auto accepted = std::async(std::launch::async, [&] { return s.accept(&kept, 5000); });
  Pipe keep = Pipe::connect("many", 5000, &e);
  ASSERT_EQ(accepted.get(), Error::None);
  s.close();
  EXPECT_FALSE(Pipe::connect("many", 0, &e).valid());
  EXPECT_EQ(e, Error::FileNotFound);
  EXPECT_EQ(kept.write("after", 5), Error::None);
  std::vector<uint8_t> msg;
  EXPECT_EQ(keep.read(&msg, 100, 5000), Error::None);
}

TEST_F(PipeTest, WritersOnSeveralThreadsNeverInterleaveMessages) {
  Pipe srv, cli;
  connectPair("threads", &srv, &cli);
  constexpr int kThreads = 4, kEach = 40;
  constexpr size_t kSize = 30000;  // larger than one socket write
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      std::vector<uint8_t> m(kSize, static_cast<uint8_t>('A' + t));
      for (int i = 0; i < kEach; ++i) cli.write(m.data(), m.size(), 10000);
    });
  int counts[kThreads] = {};
  std::vector<uint8_t> msg;
  for (int i = 0; i < kThreads * kEach; ++i) {
    ASSERT_EQ(srv.read(&msg, kSize, 10000), Error::None);
    ASSERT_EQ(msg.size(), kSize);
    int t = msg[0] - 'A';
    ASSERT_TRUE(t >= 0 && t < kThreads);
    ASSERT_EQ(std::count(msg.begin(), msg.end(), msg[0]), static_cast<long>(kSize)) << "message " << i;
    ++counts[t];
  }
  for (std::thread &w : writers) w.join();
  for (int c : counts) EXPECT_EQ(c, kEach);
}

// A gather write puts the same bytes on the wire as one write per message:
// the length words and bodies in order, zero-length messages included.
TEST_F(PipeTest, WriteManyPutsEachMessageOnTheWireAsWriteDoes) {
  Error e;
  Server s = Server::create("many", kUnlimited, &e);
  ASSERT_EQ(e, Error::None);
  int raw = rawConnect("many");
  ASSERT_GE(raw, 0);
  Pipe p;
  ASSERT_EQ(s.accept(&p, 5000), Error::None);
  EXPECT_EQ(rawRecv(raw, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  const std::vector<uint8_t> abc{'a', 'b', 'c'}, none, z{'z'};
  const std::span<const uint8_t> messages[] = {abc, none, z};
  size_t whole = 99, written = 99;
  ASSERT_EQ(p.writeMany(messages, 5000, &whole, &written), Error::None);
  EXPECT_EQ(whole, 3u);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(rawRecv(raw, 16), (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 1, 0, 0, 0, 'z'}));
  ::close(raw);
}

// Many messages, more than one gather write takes (pieces and bytes), read
// back one by one whole and in order while the peer reads along; then a
// peer that left: what left whole is counted, the rest is NoData.
TEST_F(PipeTest, WriteManyIsReadBackMessageByMessage) {
  Pipe srv, cli;
  connectPair("manyread", &srv, &cli);
  std::vector<std::vector<uint8_t>> bodies;
  for (unsigned i = 0; i < 1500; ++i) bodies.push_back(pattern(i % 7 == 0 ? 0 : 1 + (i * 37) % 3000, i));
  bodies.push_back(pattern(300000, 9));  // more than the socket holds at once
  std::vector<std::span<const uint8_t>> views(bodies.begin(), bodies.end());
  auto reader = std::async(std::launch::async, [&] {
    std::vector<std::vector<uint8_t>> got;
    std::vector<uint8_t> msg;
    for (size_t i = 0; i < bodies.size(); ++i) {
      if (srv.read(&msg, 400000, 10000) != Error::None) break;
      got.push_back(msg);
    }
    return got;
  });
  size_t whole = 0;
  ASSERT_EQ(cli.writeMany(views, 10000, &whole), Error::None);
  EXPECT_EQ(whole, bodies.size());
  const std::vector<std::vector<uint8_t>> got = reader.get();
  ASSERT_EQ(got.size(), bodies.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], bodies[i]) << "message " << i;

  srv.close();
  std::vector<uint8_t> big(1 << 20, 3);
  const std::span<const uint8_t> after[] = {big, big};
  whole = 99;
  EXPECT_EQ(cli.writeMany(after, 5000, &whole), Error::NoData);
  EXPECT_EQ(whole, 0u);
  Pipe invalid;
  EXPECT_EQ(invalid.writeMany(after, 5000, &whole), Error::InvalidHandle);
  EXPECT_EQ(whole, 0u);
}

TEST_F(PipeTest, FlushWaitsUntilThePeerHasReadEverything) {
  Pipe srv, cli;
  connectPair("flush", &srv, &cli);
  EXPECT_EQ(cli.flush(0), Error::None);  // nothing written
  std::vector<uint8_t> m = pattern(60000, 5);
  ASSERT_EQ(cli.write(m.data(), m.size(), 5000), Error::None);
  EXPECT_EQ(cli.flush(50), Error::WaitTimeout);
  auto reader = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<uint8_t> got;
    return srv.read(&got, m.size(), 5000);
  });
  EXPECT_EQ(cli.flush(5000), Error::None);
  EXPECT_EQ(reader.get(), Error::None);

  ASSERT_EQ(cli.write(m.data(), m.size(), 5000), Error::None);
  EXPECT_EQ(srv.disconnect(), Error::None);
  EXPECT_EQ(cli.flush(5000), Error::NoData);
}

// A peer that read everything and left, one that has not read yet, and one
// that left with our bytes unread (shut down first or closed at once): only
// the last loses them, and says so until the connection is closed.
TEST_F(PipeTest, PeerReadAllTellsBytesTheLeavingPeerDroppedFromThoseItRead) {
  struct Case {
    const char *name;
    bool read, shutDownFirst, close;
    Error want;
  };
  const Case cases[] = {
      {"readleft", true, false, true, Error::None},
      {"waiting", false, false, false, Error::WaitTimeout},
      {"dropped", false, false, true, Error::NoData},
      {"shutdropped", false, true, true, Error::NoData},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Pipe srv, cli;
    connectPair(c.name, &srv, &cli);
    EXPECT_EQ(cli.peerReadAll(), Error::None);  // nothing written
    ASSERT_EQ(cli.write("line", 4, 5000), Error::None);
    if (c.read) {
      std::vector<uint8_t> got;
      ASSERT_EQ(srv.read(&got, 64, 5000), Error::None);
    }
    if (c.shutDownFirst) srv.disconnect();
    if (c.close) srv.close();
    EXPECT_EQ(cli.peerReadAll(), c.want);
    EXPECT_EQ(cli.peerReadAll(), c.want);  // asked again: the same answer
    if (c.close) {
      EXPECT_EQ(cli.write("x", 1, 5000), Error::NoData);
    }
  }
  Pipe none;
  EXPECT_EQ(none.peerReadAll(), Error::InvalidHandle);
}

TEST_F(PipeTest, WriteTimingOutMidMessageShutsTheConnectionDown) {
  Pipe srv, cli;
  connectPair("stall", &srv, &cli);
  // Far more than the socket buffers hold while nobody reads.
  std::vector<uint8_t> huge(8 << 20, 1);
  EXPECT_EQ(cli.write(huge.data(), huge.size(), 100), Error::WaitTimeout);
  EXPECT_EQ(cli.write("x", 1, 100), Error::PipeNotConnected);
  // The reader never takes the fragment for a whole message.
  std::vector<uint8_t> msg;
  EXPECT_EQ(srv.read(&msg, huge.size(), 5000), Error::BrokenPipe);
}

TEST_F(PipeTest, MovedHandlesKeepTheConnection) {
  Pipe srv, cli;
  connectPair("move", &srv, &cli);
  Pipe moved(std::move(cli));
  EXPECT_FALSE(cli.valid());  // NOLINT(bugprone-use-after-move): moved-from state is part of the contract
  EXPECT_TRUE(moved.valid());
  ASSERT_EQ(moved.write("m", 1), Error::None);
  std::vector<uint8_t> msg;
  EXPECT_EQ(srv.read(&msg, 10, 5000), Error::None);
  Pipe empty;
  EXPECT_FALSE(empty.valid());
  EXPECT_EQ(empty.fd(), -1);
  EXPECT_EQ(empty.disconnect(), Error::InvalidHandle);
  EXPECT_EQ(empty.flush(0), Error::InvalidHandle);
}

}  // namespace
