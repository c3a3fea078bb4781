// The web pipe server over real sockets: framing on one connection, several
// clients at once, the pipe's path and access.
#include "service/web_pipe_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <iterator>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/peer_lines.h"
#include "platform/registry.h"
#include "tests/test_root.h"
#include "tests/web_pipe_client.h"

namespace ktservice {
namespace {

using kttest::WebPipeClient;
using kttest::WebRequestBytes;
using platform::pipe::Error;

// A reply of about 300 KB, different in every byte position modulo 251.
std::vector<uint8_t> bigReply() {
  std::vector<uint8_t> v(300 * 1024 + 17);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i % 251);
  return v;
}

class WebPipeServerTest : public ::testing::Test {
 protected:
  WebPipeServerTest()
      : server_(
            [](const uint8_t *data, size_t size, WebReply &reply) {
              DispatchWebRequest(data, size, reply, [](const WebRequest &r, WebReply &out) {
                if (r.Code == 2) {
                  for (uint8_t b : bigReply()) out.Byte(b);
                } else {
                  out.Byte(static_cast<uint8_t>(0x40 + r.Code));
                  out.Int32(r.Id);
                }
              });
            },
            [this](int level, const std::string &text) {
              std::lock_guard<std::mutex> lock(mu_);
              log_.push_back(std::to_string(level) + " " + text);
            }) {
    platform::peer_lines::resetForTesting();
  }

  // Lines logged so far that start with `start`.
  int loggedCount(const std::string &start) {
    std::lock_guard<std::mutex> lock(mu_);
    int n = 0;
    for (const std::string &l : log_) n += l.rfind(start, 0) == 0 ? 1 : 0;
    return n;
  }

  bool logged(const std::string &line) {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        for (const std::string &l : log_)
          if (l == line) return true;
      }
      usleep(10000);
    }
    return false;
  }

  kttest::TestRoot root_;
  std::mutex mu_;
  std::vector<std::string> log_;
  WebPipeServer server_;
};

TEST_F(WebPipeServerTest, OneConnectionCarriesEmptyShortLongAndOverlongRequests) {
  const std::string path = root_.path() + "/web/pipe";
  ASSERT_TRUE(server_.Start(path));
  WebPipeClient client(path);
  ASSERT_TRUE(client.valid());
  std::vector<uint8_t> reply;

  // Codes 0 and 17 get a 0-byte reply; the connection stays usable.
  for (std::vector<uint8_t> request : {std::vector<uint8_t>{0}, std::vector<uint8_t>{17, 1, 2},
                                       std::vector<uint8_t>{255}}) {
    ASSERT_EQ(client.call(request, reply), Error::None);
    EXPECT_TRUE(reply.empty());
  }
  // Requests in turn get their own replies (an empty message, which gets
  // none, is on the wire below).
  ASSERT_EQ(client.call(WebRequestBytes(3).i32(7).u8(0), reply), Error::None);
  EXPECT_EQ(reply, (std::vector<uint8_t>{0x43, 7, 0, 0, 0}));
  ASSERT_EQ(client.call(WebRequestBytes(3).i32(8).u8(0), reply), Error::None);
  EXPECT_EQ(reply, (std::vector<uint8_t>{0x43, 8, 0, 0, 0}));

  // A request shorter than its fields gets the short reply 0.
  ASSERT_EQ(client.call({3, 7, 0}, reply), Error::None);
  EXPECT_EQ(reply, std::vector<uint8_t>{0});

  // About 300 KB arrive whole, in 1376-byte pieces.
  ASSERT_EQ(client.call({2, 0}, reply), Error::None);
  EXPECT_EQ(reply, bigReply());
  EXPECT_EQ(client.morePieces(), static_cast<int>((bigReply().size() + 1375) / 1376) - 1);

  // A request of exactly 1376 bytes is read; 1377 bytes close the connection.
  std::vector<uint8_t> full(1376, 0);
  full[0] = 6;
  full[1] = 9;
  ASSERT_EQ(client.call(full, reply), Error::None);
  EXPECT_EQ(reply, (std::vector<uint8_t>{0x46, 9, 0, 0, 0}));
  std::vector<uint8_t> overlong(1377, 0);
  overlong[0] = 6;
  EXPECT_EQ(client.call(overlong, reply), Error::BrokenPipe);
  EXPECT_TRUE(logged("3 Closing Web listerning pipe, Error 234"));
  EXPECT_TRUE(logged("1 Web Server pipe Thread Instance is exiting."));

  // The server goes on with new clients.
  WebPipeClient again(path);
  ASSERT_TRUE(again.valid());
  ASSERT_EQ(again.call(WebRequestBytes(9).i32(1), reply), Error::None);
  EXPECT_EQ(reply, (std::vector<uint8_t>{0x49, 1, 0, 0, 0}));
}

// The bytes on the socket, as the pipe's framing describes them: the
// server's status word 0 (accepted), then each message as a 32-bit
// little-endian length and its bytes. An empty request is the length 0; it
// gets no reply, so the first bytes after the status word are the reply to
// the request after it.
TEST_F(WebPipeServerTest, AnEmptyRequestIsNotAnsweredOnTheWire) {
  const std::string path = root_.path() + "/web/pipe";
  ASSERT_TRUE(server_.Start(path));
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  struct sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr), 0);
  struct timeval tv{10, 0};
  ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv), 0);
  auto readBytes = [fd](size_t n) {
    std::vector<uint8_t> got(n);
    size_t at = 0;
    while (at < n) {
      const ssize_t r = recv(fd, got.data() + at, n - at, 0);
      if (r <= 0) break;
      at += static_cast<size_t>(r);
    }
    got.resize(at);
    return got;
  };
  EXPECT_EQ(readBytes(4), (std::vector<uint8_t>{0, 0, 0, 0}));
  const uint8_t empty[4] = {0, 0, 0, 0};
  ASSERT_EQ(send(fd, empty, sizeof empty, MSG_NOSIGNAL), 4);
  ASSERT_EQ(send(fd, empty, sizeof empty, MSG_NOSIGNAL), 4);
  // The connection goes on: request 3 for id 7 gets its reply, and it is the
  // first message back.
  const uint8_t next[] = {6, 0, 0, 0, 3, 7, 0, 0, 0, 0};
  ASSERT_EQ(send(fd, next, sizeof next, MSG_NOSIGNAL), 10);
  EXPECT_EQ(readBytes(9), (std::vector<uint8_t>{5, 0, 0, 0, 0x43, 7, 0, 0, 0}));
  // Nothing else came.
  tv = {0, 300000};
  ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv), 0);
  EXPECT_TRUE(readBytes(1).empty());
  close(fd);
}

TEST_F(WebPipeServerTest, ClientsAreAnsweredAtTheSameTime) {
  const std::string path = root_.path() + "/web/pipe";
  ASSERT_TRUE(server_.Start(path));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      WebPipeClient client(path);
      std::vector<uint8_t> reply;
      for (int i = 0; i < 100; ++i) {
        int32_t id = t * 1000 + i;
        if (client.call(WebRequestBytes(13).i32(id), reply) != Error::None ||
            reply != WebRequestBytes(0x4D).i32(id).bytes())
          ++wrong;
      }
    });
  for (auto &th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  // Stopping ends the connected clients too.
  WebPipeClient idle(path);
  ASSERT_TRUE(idle.valid());
  server_.StopWebPipeServer();
  EXPECT_TRUE(logged("4 Web Server Pipe: Received close signal."));
  EXPECT_TRUE(logged("1 Web Server Pipe is exiting."));
  std::vector<uint8_t> reply;
  EXPECT_NE(idle.call({2, 0}, reply, 2000), Error::None);
}

TEST_F(WebPipeServerTest, PipePathFromTheMachineHive) {
  const std::string web = platform::paths::machineConfigFolder() + "/web/";
  EXPECT_EQ(ReadWebPipePath(), web + "KeltraneWeb");
  struct Case {
    const char *value;
    std::string path;
  };
  const Case cases[] = {
      {"", web + "KeltraneWeb"},
      {"\\\\.\\pipe\\ShopWeb", web + "ShopWeb"},
      {"ShopWeb", web + "ShopWeb"},
      {"/run/shop/web.sock", "/run/shop/web.sock"},
      {"..", web + "KeltraneWeb"},
  };
  platform::registry::Key key;
  ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::Machine, "SOFTWARE\\Keltrane\\KeltraneService",
                                          key),
            platform::registry::Status::Success);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_EQ(key.writeString("PipePath", c.value), platform::registry::Status::Success);
    EXPECT_EQ(ReadWebPipePath(), c.path);
  }
  // The service's start reads the value and creates the folder, private to
  // the user without a web group.
  ASSERT_EQ(key.writeString("PipePath", "\\\\.\\pipe\\ShopWeb"), platform::registry::Status::Success);
  server_.StartWebPipeServer(-1);
  EXPECT_EQ(server_.Path(), web + "ShopWeb");
  struct stat st{};
  ASSERT_EQ(stat((web + "ShopWeb").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(web.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  WebPipeClient client(web + "ShopWeb");
  std::vector<uint8_t> reply;
  ASSERT_EQ(client.call(WebRequestBytes(4).i32(-1), reply), Error::None);
  EXPECT_EQ(reply, (std::vector<uint8_t>{0x44, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// Peers of another user: members of the web group, by primary or by
// supplementary group, are answered; a peer outside it is refused, and when
// it reaches the socket the server logs the refusal. Needs root to switch
// users.
TEST_F(WebPipeServerTest, WebGroupMembersOnly) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  const gid_t webGid = 65534;
  char tmpl[] = "/tmp/ktwebXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string base = tmpl;
  ASSERT_EQ(chmod(base.c_str(), 0755), 0);
  platform::registry::Key key;
  ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::Machine, "SOFTWARE\\Keltrane\\KeltraneService",
                                          key),
            platform::registry::Status::Success);
  ASSERT_EQ(key.writeString("WebGroup", std::to_string(webGid)), platform::registry::Status::Success);
  const std::string path = base + "/web/pipe";
  ASSERT_TRUE(server_.Start(path));
  struct stat st{};
  ASSERT_EQ(stat((base + "/web").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  EXPECT_EQ(st.st_gid, webGid);

  // The child's exit code: 0 answered, 1 refused, 2 other failures. It runs
  // as another user with `primary` as its group and the web group among its
  // supplementary groups when `member`.
  auto asUser = [&](gid_t primary, bool member) {
    pid_t pid = fork();
    if (pid == 0) {
      gid_t groups[] = {54321, webGid};
      if (setgroups(member ? 2 : 1, groups) != 0 || setgid(primary) != 0 || setuid(65534) != 0) _exit(2);
      platform::pipe::Error e;
      platform::pipe::Pipe p = platform::pipe::Pipe::connect(path, 2000, &e);
      if (!p.valid()) _exit(e == Error::AccessDenied ? 1 : 2);
      uint8_t req[] = {9, 1, 0, 0, 0};
      uint8_t reply[16];
      size_t got = 0;
      if (p.write(req, sizeof req, 2000) != Error::None || p.read(reply, sizeof reply, &got, 2000) != Error::None)
        _exit(2);
      _exit(got == 5 && reply[0] == 0x49 ? 0 : 2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
  };
  EXPECT_EQ(asUser(webGid, false), 0);  // the web group as primary group
  EXPECT_EQ(asUser(12345, true), 0);    // a supplementary member
  // A peer outside the group is stopped by the folder's mode; with the
  // folder and the socket opened to everyone the server itself refuses it.
  EXPECT_EQ(asUser(12345, false), 1);
  ASSERT_EQ(chmod((base + "/web").c_str(), 0755), 0);
  ASSERT_EQ(chmod(path.c_str(), 0777), 0);
  EXPECT_EQ(asUser(12345, false), 1);
  bool refusedLogged = false;
  for (int i = 0; i < 200 && !refusedLogged; ++i) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (const std::string &l : log_)
        refusedLogged = refusedLogged || l.rfind("3 Web Server Pipe: refused a client of user 65534, group 12345", 0) == 0;
    }
    if (!refusedLogged) usleep(10000);
  }
  EXPECT_TRUE(refusedLogged);
  server_.StopWebPipeServer();
  // A folder that was there already keeps its owner group and mode; the
  // socket in it is the web group's.
  struct stat before{};
  ASSERT_EQ(stat(base.c_str(), &before), 0);
  ASSERT_TRUE(server_.Start(base + "/pipe2"));
  ASSERT_EQ(stat(base.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode, before.st_mode);
  EXPECT_EQ(st.st_gid, before.st_gid);
  ASSERT_EQ(stat((base + "/pipe2").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_EQ(st.st_gid, webGid);
  server_.StopWebPipeServer();
  (void)std::system(("rm -rf " + base).c_str());
}

// A pipe path longer than a socket path may be is refused in words, naming
// the path, not by an error number alone.
TEST_F(WebPipeServerTest, APathTooLongForASocketIsSaidInWords) {
  const std::string path = root_.path() + "/web/" + std::string(120, 'p');
  EXPECT_FALSE(server_.Start(path));
  bool said = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const std::string &l : log_)
      said = said || (l.rfind("3 Web Server Pipe failed to Open: the pipe path ", 0) == 0 &&
                      l.find(path) != std::string::npos && l.find("too long") != std::string::npos);
  }
  EXPECT_TRUE(said);
}

}  // namespace
}  // namespace ktservice

namespace ktservice {
namespace {

// Descriptors open in this process.
int fdCount() {
  int n = 0;
  for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

int threadCount() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

// 3 000 idle clients of the service's own user: the server's threads stay
// within its cap (the client that waited longest for a request is ended),
// the newest clients are served, the log says the cap within the user's
// burst and not a line a client, and clients that end are freed at once, without a
// next accept.
TEST_F(WebPipeServerTest, ThreeThousandIdleClientsHoldBoundedThreadsAndAreFreedAsTheyEnd) {
  const std::string path = root_.path() + "/web/pipe";
  ASSERT_TRUE(server_.Start(path));
  {
    // The peer gate's own thread (one a process, from the first line it
    // holds back) is no thread of the server's: it runs before counting.
    const platform::peer_lines::Scope warm("warm-up", false, 1);
    for (int i = 0; i < 2; ++i) platform::peer_lines::admitLine(false, "warm-up", [](const std::string &) {});
  }
  const int before = threadCount();
  const int fdsBefore = fdCount();
  int peak = before;
  std::vector<std::unique_ptr<WebPipeClient>> clients;
  for (int i = 0; i < 3000; ++i) {
    clients.push_back(std::make_unique<WebPipeClient>(path));
    ASSERT_TRUE(clients.back()->valid()) << i;
    if (i % 25 == 0) peak = std::max(peak, threadCount());
  }
  peak = std::max(peak, threadCount());
  // The clients' threads, and at most as many again on their way out.
  EXPECT_LE(peak, before + 2 * static_cast<int>(kWebPipeMaxClients) + 1) << "threads before: " << before;
  std::vector<uint8_t> reply;
  // The newest client is answered; the first one was ended past the cap.
  ASSERT_EQ(clients.back()->call(WebRequestBytes(3).i32(5).u8(0), reply), Error::None);
  EXPECT_EQ(reply, (std::vector<uint8_t>{0x43, 5, 0, 0, 0}));
  EXPECT_NE(clients.front()->call(WebRequestBytes(3).i32(6).u8(0), reply, 2000), Error::None);
  EXPECT_LE(server_.Clients(), static_cast<int>(kWebPipeMaxClients));
  // The cap and the clients it ended are said within the user's burst of
  // the peer gate, not a line a client (a normal end is no error).
  const int burst = static_cast<int>(platform::peer_lines::kDefaultBurst);
  EXPECT_GE(loggedCount(std::string("2 ") + kWebPipeFullText), 1);
  EXPECT_LE(loggedCount(std::string("2 ") + kWebPipeFullText) +
                loggedCount("1 Web Server pipe Thread Instance is exiting."),
            burst);
  EXPECT_EQ(loggedCount("3 Closing Web listerning pipe"), 0);

  // The clients end: every one is freed (its thread gone, the server's end
  // of its connection closed) with no accept after it.
  clients.clear();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((server_.Clients() != 0 || threadCount() > before || fdCount() > fdsBefore) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(server_.Clients(), 0);
  EXPECT_LE(threadCount(), before);
  EXPECT_LE(fdCount(), fdsBefore) << "the server's ends of the ended clients are still open";
}

}  // namespace
}  // namespace ktservice

namespace ktservice {
namespace {

// Runs `act` in a child process as another user (nobody, 65534, no other
// group): its exit code, or -1 when the child did not end by itself.
int asNobody(const std::function<int()> &act) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    _exit(act());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder of the other user (nobody) for the web pipe: the service will
// not make its socket there (that user could rename it and listen in its
// place), and says why and what to do after the error line; a link that
// user planted as the lock file is not followed (its target is left as it
// was). No socket is made.
TEST_F(WebPipeServerTest, AFolderOfAnotherUserIsRefusedWithItsReasonAndAdvice) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user (nobody)";
  char tmpl[] = "/tmp/ktwebXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string base = tmpl, theirs = base + "/theirs", target = base + "/target";
  ASSERT_EQ(chmod(base.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  std::ofstream(target) << "root's file";
  ASSERT_EQ(asNobody([&] { return symlink(target.c_str(), (theirs + "/pipe.lock").c_str()) == 0 ? 0 : 1; }), 0);

  EXPECT_FALSE(server_.Start(theirs + "/pipe"));
  const std::string said = "3 Web Server Pipe failed to Open, INVALID_HANDLE_VALUE, LastError 0x5. The pipe's "
                           "folder is refused: " + theirs + " belongs to user 65534";
  EXPECT_EQ(loggedCount(said), 1);
  EXPECT_EQ(loggedCount("3 Web Server Pipe failed to Open"), 1);
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const std::string &l : log_)
      if (l.rfind(said, 0) == 0) {
        EXPECT_NE(l.find("chmod go-w"), std::string::npos) << l;
      }
  }
  struct stat st{};
  EXPECT_NE(lstat((theirs + "/pipe").c_str(), &st), 0) << "a socket was made in the other user's folder";
  std::ifstream in(target);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "root's file");
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  (void)!std::system(("rm -rf " + base).c_str());
}

// A link in the lock file's place in the service's own folder (left there
// by hand, or by a program of its user) is not followed: the error line
// keeps its words and number form and says which file and what to do.
TEST_F(WebPipeServerTest, ALinkAsTheLockFileIsRefusedInWords) {
  const std::string folder = root_.path() + "/web", target = root_.path() + "/target";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  std::ofstream(target) << "kept";
  ASSERT_EQ(symlink(target.c_str(), (folder + "/pipe.lock").c_str()), 0);
  EXPECT_FALSE(server_.Start(folder + "/pipe"));
  EXPECT_EQ(loggedCount("3 Web Server Pipe failed to Open, INVALID_HANDLE_VALUE, LastError 0x5. The pipe's lock "
                        "file is refused: " + folder + "/pipe.lock is a link; only the service makes it there: "
                        "remove it (rm " + folder + "/pipe.lock) and start the service again."),
            1);
  std::ifstream in(target);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "kept");
  // Removed as the line says, the pipe opens.
  ASSERT_EQ(unlink((folder + "/pipe.lock").c_str()), 0);
  EXPECT_TRUE(server_.Start(folder + "/pipe"));
}

// The other user listens at the pipe's path in a folder of their own (as
// they would after renaming the service's socket away): a web client of
// another user (root here) refuses that server and gets none of its bytes,
// and says why.
TEST_F(WebPipeServerTest, AClientRefusesAServerInAFolderOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user (nobody)";
  char tmpl[] = "/tmp/ktwebXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string base = tmpl, theirs = base + "/theirs", path = theirs + "/pipe";
  ASSERT_EQ(chmod(base.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The other user's server: speaks the pipe's framing and answers any
  // request with its own bytes ("foreign").
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || chmod(path.c_str(), 0777) != 0 ||
        listen(fd, 8) != 0)
      _exit(101);
    (void)!write(ready[1], "r", 1);
    for (;;) {
      const int c = accept(fd, nullptr, nullptr);
      if (c < 0) continue;
      const uint8_t answer[] = {0, 0, 0, 0, 7, 0, 0, 0, 'f', 'o', 'r', 'e', 'i', 'g', 'n'};
      uint8_t request[64];
      (void)!send(c, answer, 4, MSG_NOSIGNAL);
      (void)!recv(c, request, sizeof request, 0);
      (void)!send(c, answer + 4, sizeof answer - 4, MSG_NOSIGNAL);
      close(c);
    }
  }
  close(ready[1]);
  char r = 0;
  ASSERT_EQ(read(ready[0], &r, 1), 1);
  close(ready[0]);

  Error error = Error::None;
  platform::pipe::Pipe client = platform::pipe::Pipe::connect(path, 2000, &error);
  std::string got;
  if (client.valid()) {
    std::vector<uint8_t> reply;
    const uint8_t request[] = {1};  // GetWorkspaces
    if (client.write(request, sizeof request, 2000) == Error::None && client.read(&reply, 64, 2000) == Error::None)
      got.assign(reply.begin(), reply.end());
  }
  EXPECT_FALSE(client.valid()) << "the client took the other user's server; it answered \"" << got << "\"";
  EXPECT_EQ(error, Error::AccessDenied);
  EXPECT_EQ(platform::pipe::lastRefusal().rfind(theirs + " belongs to user 65534", 0), 0u)
      << platform::pipe::lastRefusal();
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  (void)!std::system(("rm -rf " + base).c_str());
}

}  // namespace
}  // namespace ktservice
