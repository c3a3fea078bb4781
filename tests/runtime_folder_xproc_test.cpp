// The runtime folder between the real programs: a user runtime folder too
// long for socket paths, a folder of the known name made first by another
// user, no folder that fits at all; and peers of another user refused on
// every pipe and said in the log once a while.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/config/target_record.h"
#include "core/pipes.h"
#include "core/shared_app_table.h"
#include "logger/daily_log.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "service/web_protocol.h"
#include "tests/console_driver_answers.h"
#include "tests/default_definition.h"
#include "tests/eventually.h"
#include "tests/snmpd_fixture.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
using kttest::SnmpAgent;
using kttest::driver::answer;
using kttest::driver::ring;
using kttest::driver::state;

constexpr uid_t kOtherUid = 65534;
constexpr const char *kOffscreenWarning = "This plugin does not support propagateSizeHints()\n";
constexpr gid_t kOtherGid = 65534;

std::string readAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The log lines whose text (after an app's slot number, which the core
// library's client lines start with) starts with `start`.
size_t linesStarting(const std::string &log, const std::string &start) {
  size_t n = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    ktlog::DailyLogFields fields;
    if (!ktlog::ParseDailyLogLine(line, fields)) continue;
    std::string_view text = fields.Text;
    const size_t digits = text.find_first_not_of("0123456789");
    if (digits != 0 && digits != std::string_view::npos && text[digits] == ' ') text.remove_prefix(digits + 1);
    n += text.substr(0, start.size()) == start;
  }
  return n;
}

size_t countOf(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The service polls the default definition's targets 0 and 1 from a real
// snmpd; the console (ktconsoledriver "survive") shows the workspace and
// reads the same rings. XDG_RUNTIME_DIR is set before the fixture's log
// reader makes its pipe, so the test process, the service and the console
// all look for their runtime folder the same way.
class RuntimeFolderXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    const char *xdg = std::getenv("XDG_RUNTIME_DIR");
    hadXdg_ = xdg != nullptr;
    if (hadXdg_) previousXdg_ = xdg;
    arrange();
    if (HasFatalFailure() || IsSkipped()) return;
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::LoadDefaultDefinition();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(agent_.start()) << agent_.log();
    agent_.setValues({{"1.0", "gauge", "40"}, {"2.0", "gauge", "60"}});
    for (int32_t id : {0, 1}) {
      config::TargetRecord r;
      ASSERT_EQ(config::ReadTargetRecord(id, r), 0);
      r.SourceType = config::kSourceSnmp;
      r.ValueKind = kSampleKindUInt64;
      r.RefreshRate = 300;
      r.Timeout = 1000;
      config::SetText(r.Host, agent_.address().c_str());
      config::SetText(r.Community, "public");
      config::SetText(r.ObjectId, SnmpAgent::oid(id == 0 ? "1.0" : "2.0").c_str());
      ASSERT_EQ(config::WriteTargetRecord(id, r), platform::registry::Status::Success);
    }
  }
  void TearDown() override {
    XprocTest::TearDown();
    if (hadXdg_)
      setenv("XDG_RUNTIME_DIR", previousXdg_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    for (const std::string &p : cleanUp_) std::filesystem::remove_all(p, ec);
  }
  // What the case sets up before the log reader makes its pipe.
  virtual void arrange() {}

  // How many samples of target `id` the console's graphs read.
  static size_t samples(Child &console, int32_t id) { return ring(console, id).size(); }

  // The service polls, and the console joins it in the same runtime folder:
  // it shows the workspace, is not the aquirer app, and its graphs read the
  // samples the service stores.
  void serviceAndConsoleMeet(const std::string &shot) {
    Child service("KeltraneService", {"/debug"});
    ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
    Child console("ktconsoledriver", {"survive"});
    ASSERT_TRUE(console.waitForLine("ready", 90000)) << console.output();
    EXPECT_TRUE(kttest::eventually([&] { return samples(console, 0) >= 5; }, 30000, 250)) << console.output();
    std::map<std::string, std::string> seen = state(console);
    EXPECT_EQ(seen["aquirer"], "0");
    EXPECT_EQ(seen["polled"], "1");
    EXPECT_EQ(answer(console, "shot " + shot, "shot "), "shot " + shot);
    console.writeLine("quit");
    EXPECT_EQ(console.wait(60000), 0) << console.output();
    service.kill(SIGTERM);
    EXPECT_EQ(service.wait(30000), 0) << service.output();
  }

  // A folder of exactly `size` bytes' path under /tmp, removed after.
  std::string folderOfLength(size_t size) {
    std::string tmpl = "/tmp/ktrun-";
    tmpl += std::string(size - tmpl.size() - 6, 'x') + "XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back(0);
    if (mkdtemp(name.data()) == nullptr) return "";
    cleanUp_.push_back(name.data());
    return name.data();
  }

  SnmpAgent agent_;
  bool hadXdg_ = false;
  std::string previousXdg_;
  std::vector<std::string> cleanUp_;
};

// XDG_RUNTIME_DIR of 23 bytes: its folder for the root would be 43 bytes,
// too long to leave room for socket names.
class TooLongUserRuntimeFolder : public RuntimeFolderXproc {
 protected:
  void arrange() override {
    xdg_ = folderOfLength(23);
    ASSERT_EQ(xdg_.size(), 23u);
    setenv("XDG_RUNTIME_DIR", xdg_.c_str(), 1);
  }
  std::string xdg_;
};

TEST_F(TooLongUserRuntimeFolder, ServiceAndConsoleStartAndMeetInAShortPrivateFolder) {
  const std::string folder = platform::paths::runtimeFolder();
  EXPECT_EQ(folder.rfind("/dev/shm/kt-" + std::to_string(geteuid()) + "-", 0), 0u) << folder;
  struct stat st;
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  serviceAndConsoleMeet("runtime_folder_too_long_xdg");
}

// The folder of the known name on /dev/shm made first by another user, open
// to everyone.
class SquattedRuntimeFolder : public RuntimeFolderXproc {
 protected:
  void arrange() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder owned by another user";
    if (std::getenv("XDG_RUNTIME_DIR")) GTEST_SKIP() << "the known name is squattable only on /dev/shm";
    // The path the programs would use: made by us, then handed over.
    ASSERT_EQ(platform::paths::checkRuntimeFolder(&known_), "");
    std::error_code ec;
    std::filesystem::remove_all(known_, ec);
    ASSERT_EQ(mkdir(known_.c_str(), 0777), 0);
    ASSERT_EQ(chmod(known_.c_str(), 0777), 0);
    ASSERT_EQ(chown(known_.c_str(), kOtherUid, kOtherGid), 0);
    cleanUp_.push_back(known_);
  }
  std::string known_;
};

TEST_F(SquattedRuntimeFolder, TheServiceStartsSaysWhoseFolderItPassedOverAndTheConsoleJoinsIt) {
  const std::string used = platform::paths::runtimeFolder();
  ASSERT_FALSE(used.empty());
  ASSERT_NE(used, known_);
  std::string owner = "uid " + std::to_string(kOtherUid);
  if (struct passwd *pw = getpwuid(kOtherUid)) owner = "user " + std::string(pw->pw_name) + " (" + owner + ")";
  serviceAndConsoleMeet("runtime_folder_squatted");
  const std::string line = "The runtime folder " + known_ + " is not a private folder of this user (owner " + owner +
                           ", mode 0777): it is passed over for " + used + ".";
  const std::vector<std::string> said = log_->matching(line);
  ASSERT_FALSE(said.empty()) << line;
  EXPECT_EQ(said[0].rfind("Error\t", 0), 0u) << said[0];
  // Nothing of theirs went into the other user's folder.
  EXPECT_TRUE(std::filesystem::is_empty(known_));
}

// Where no folder fits (the user's runtime folder and TMPDIR too long,
// /dev/shm read-only in a mount namespace of the child's own), the console
// says so once on stderr and in a box, and ends when the box is closed
// through its button; it does not wait for an app table it cannot map.
TEST(RuntimeFolderNothingFits, TheConsoleSaysSoOnceInABoxAndEnds) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make /dev/shm read-only in a mount namespace";
  if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespaces here";
  kttest::TestRoot root;
  const std::string xdg = root.path() + "/xdg-runtime";
  const std::string tmp = root.path() + "/" + std::string(60, 't');
  ASSERT_TRUE(platform::paths::ensureFolder(xdg, 0700));
  ASSERT_TRUE(platform::paths::ensureFolder(tmp, 0700));
  const size_t xdgFolder = xdg.size() + 4 + 16;  // "<xdg>/kt-<16 hex digits>"
  ASSERT_GT(xdgFolder, 37u);
  const std::string errors = root.path() + "/stderr";
  const std::string script =
      "mount -t tmpfs -o ro tmpfs /dev/shm || exit 90; "
      "XDG_RUNTIME_DIR=\"$2\" TMPDIR=\"$3\" exec \"$0\" refused 2>\"$1\"";
  Child console("/usr/bin/unshare", {"-m", "/bin/sh", "-c", script, kttest::binPath("ktconsoledriver"), errors, xdg, tmp});
  const std::string shot = console.nextLine(60000);
  const std::string box = console.nextLine(10000);
  EXPECT_EQ(console.wait(60000), 1) << console.output();

  const std::string reason = "the path is too long for sockets (" + std::to_string(xdgFolder) +
                             " bytes, at most 37), and no shorter private folder can be made";
  // The offscreen platform's own warning is Qt's, not the console's.
  std::string said = readAll(errors);
  for (size_t at; (at = said.find(kOffscreenWarning)) != std::string::npos;) said.erase(at, std::strlen(kOffscreenWarning));
  const std::string start = "Keltrane: cannot use the runtime folder " + xdg + "/kt-";
  const std::string end = " (" + reason + "), the console stops.\n";
  EXPECT_EQ(said.rfind(start, 0), 0u) << said;
  ASSERT_GE(said.size(), end.size()) << said;
  EXPECT_EQ(said.substr(said.size() - end.size()), end) << said;
  EXPECT_EQ(countOf(said, "\n"), 1u) << said;
  EXPECT_EQ(countOf(said, "cannot lock the app table"), 0u);

  // The box was up, drawn, and said the same reason.
  std::istringstream shotWords(shot);
  std::string word;
  int width = 0, height = 0, colours = 0;
  shotWords >> word >> width >> height >> colours;
  EXPECT_EQ(word, "box-shot") << console.output();
  EXPECT_GT(width, 100);
  EXPECT_GT(height, 50);
  EXPECT_GT(colours, 2);
  EXPECT_EQ(box.rfind("box The console cannot use its runtime folder " + xdg + "/kt-", 0), 0u) << box;
  EXPECT_NE(box.find("(" + reason + ")"), std::string::npos) << box;
  // And it reached the log.
  const std::string today = readAll(ktlog::DailyLogFilePath(platform::clock::wallTime()));
  EXPECT_EQ(countOf(today, said.substr(0, said.size() - 1) + "\r\n"), 1u) << today;
}

// Connects `times` times to each socket as uid and gid 65534, keeping the
// power to pass folders closed to others (CAP_DAC_OVERRIDE): a process of
// another user that reaches the socket, so only the server's own check of
// its peer stands in the way. The child's pid goes to `*pid`; the number of
// connections the servers refused (status word 5) is returned, -1 on a
// failure of the child's set-up.
int connectAsAnotherUser(const std::vector<std::string> &paths, int times, pid_t *pid) {
  std::vector<struct sockaddr_un> addresses;
  for (const std::string &p : paths) {
    struct sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", p.c_str());
    addresses.push_back(a);
  }
  *pid = fork();
  if (*pid < 0) return -1;
  if (*pid == 0) {
    // Only the effective ids change: the permitted capabilities stay, and
    // the file-access ones are raised again.
    if (setresgid(static_cast<gid_t>(-1), kOtherGid, static_cast<gid_t>(-1)) != 0 ||
        setresuid(static_cast<uid_t>(-1), kOtherUid, static_cast<uid_t>(-1)) != 0)
      _exit(200);
    struct __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    struct __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) _exit(201);
    data[0].effective = data[0].permitted & ((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    if (syscall(SYS_capset, &header, data) != 0) _exit(202);
    int refused = 0;
    for (int round = 0; round < times; ++round) {
      for (const struct sockaddr_un &a : addresses) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) _exit(203);
        if (connect(fd, reinterpret_cast<const struct sockaddr *>(&a), sizeof a) == 0) {
          unsigned char status[4] = {1, 1, 1, 1};
          size_t got = 0;
          struct pollfd p{fd, POLLIN, 0};
          while (got < sizeof status && poll(&p, 1, 10000) == 1) {
            const ssize_t n = read(fd, status + got, sizeof status - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
          }
          refused += got == 4 && status[0] == 5 && status[1] == 0 && status[2] == 0 && status[3] == 0;
        }
        close(fd);
      }
    }
    _exit(refused);
  }
  int status = 0;
  for (int waited = 0; waited < 60000; waited += 20) {
    if (waitpid(*pid, &status, WNOHANG) == *pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(20000);
  }
  kill(*pid, SIGKILL);
  waitpid(*pid, &status, 0);
  return -1;
}

// Every pipe refuses a peer of another user and says so in the log once a
// while for that user and pipe, not once per connection: the server pipe,
// the service's and a core app's app pipes, the log writer's pipe and the
// web pipe, with the real log writer writing today's file.
class RefusedPeers : public kttest::XprocTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    log_.reset();  // the real log writer takes its pipe
    kttest::ProgramsFolderAsHome();
  }
  std::string today() const { return readAll(ktlog::DailyLogFilePath(platform::clock::wallTime())); }
  bool logged(const std::string &text, int ms = 30000) {
    return kttest::eventually([&] { return today().find(text) != std::string::npos; }, ms, 100);
  }
};

TEST_F(RefusedPeers, EveryPipeSaysEachRefusalOfAPeerWithinItsBurst) {
  Child logger("KeltraneLogger", {});
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(logged("ServiceExecutionThread: Service is up and running.")) << service.output();
  Child app("ktapp", {"5", "1"});
  ASSERT_TRUE(app.waitForLine("ready")) << app.output();

  const std::string pipes = platform::paths::runtimeFolder("pipe");
  SharedAppTable *table = GetSharedAppTable();
  ASSERT_NE(table, nullptr);
  const std::string serverPipe = ktcore::serverPipeName(table->ServerPipeCount);
  struct Case {
    std::string what;  // the pipe as its line names it
    std::string path;
  } cases[] = {
      {"Server Pipe", pipes + "/" + serverPipe},
      {"Client Server Pipe " + ktcore::appPipeName(-1), pipes + "/" + ktcore::appPipeName(-1)},
      {"Client Server Pipe " + ktcore::appPipeName(5), pipes + "/" + ktcore::appPipeName(5)},
      {"Log Writer Pipe", pipes + "/KeltraneLogger" + platform::process::userName()},
      {"Web Server Pipe", ktservice::WebPipePathFor("")},
  };
  std::vector<std::string> paths;
  for (const Case &c : cases) {
    struct stat st;
    ASSERT_EQ(stat(c.path.c_str(), &st), 0) << c.path;
    paths.push_back(c.path);
  }
  constexpr int kTimes = 3;
  pid_t pid = 0;
  ASSERT_EQ(connectAsAnotherUser(paths, kTimes, &pid), kTimes * static_cast<int>(paths.size()));
  const std::string who = ": refused a client of user " + std::to_string(kOtherUid) + ", group " +
                          std::to_string(kOtherGid) + " (process " + std::to_string(pid) + ").";
  // Each refusal is that user's line for the peer gate: a few are each said.
  for (const Case &c : cases)
    EXPECT_TRUE(kttest::eventually(
        [&] { return linesStarting(today(), c.what + who) == static_cast<size_t>(kTimes); }, 30000, 100))
        << c.what;
  // Any further line would have come by now: each was sent before its
  // refusal was.
  platform::clock::sleepMs(1000);
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(30000), 0);
  const std::string all = today();
  std::string refusals;  // the log's refusal lines, for a failure's message
  std::istringstream lines(all);
  for (std::string line; std::getline(lines, line);)
    if (line.find("refused") != std::string::npos) refusals += line + "\n";
  for (const Case &c : cases)
    EXPECT_EQ(linesStarting(all, c.what + ": refused a client of user"), static_cast<size_t>(kTimes))
        << c.what << "\n" << refusals;

  // The pipes still serve their own user: the app's own server pipe
  // connection went on, and the log writer took the lines above.
  EXPECT_TRUE(app.writeLine("state"));
  EXPECT_FALSE(app.nextLine(10000).empty());
}

// The runtime folder of `root` as the programs name it ("" when none): the
// folder under the user's runtime folder, /dev/shm or /tmp whose link "root"
// names it. Found by looking, so this process does not hold it.
std::string runtimeFolderOf(const std::string &root) {
  std::vector<std::string> bases;
  if (const char *xdg = std::getenv("XDG_RUNTIME_DIR")) bases.push_back(xdg);
  bases.push_back("/dev/shm");
  bases.push_back("/tmp");
  std::error_code ec;
  for (const std::string &base : bases)
    for (const auto &e : std::filesystem::directory_iterator(base, ec)) {
      if (e.path().filename().string().rfind("kt-", 0) != 0) continue;
      std::error_code linkError;
      if (std::filesystem::read_symlink(e.path() / "root", linkError).string() == root) return e.path().string();
    }
  return "";
}

// A root that a second system cannot see (another mount namespace hides
// it) keeps its runtime folder while its service runs and that system
// starts beside it: the service goes on and stops at once when asked. The
// folder of a root that this system still has but the second one cannot
// see, and that no program holds (its log writer was killed), stays too:
// that start cannot tell a hidden root from a gone one, so it leaves it.
//
// The two roots of this system lie in a folder of their own, which the
// second system's mount namespace covers with an empty tmpfs: the build's
// programs, the second root and the runtime folders stay where they are,
// wherever the checkout, /tmp and the runtime folders lie.
TEST(RuntimeFolderOfAHiddenRoot, StaysWhileItsProgramsRunAndSoDoesAHiddenOneNobodyHolds) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount in a mount namespace";
  if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespaces here";
  kttest::TestRoot second;  // the second system's root
  kttest::TestRoot hidden;  // holds this system's roots, hidden from the second
  const std::string root = hidden.path() + "/first", gone = hidden.path() + "/gone";
  ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
  std::string dead;
  {
    // A root whose only program was killed; the root stays here.
    setenv("KELTRANE_ROOT", gone.c_str(), 1);
    Child writer("KeltraneLogger", {});
    ASSERT_TRUE(kttest::eventually([&] {
      dead = runtimeFolderOf(gone);
      return !dead.empty() && access((dead + "/lock").c_str(), F_OK) == 0;
    }, 30000, 20));
    writer.kill(SIGKILL);
    EXPECT_EQ(writer.wait(10000), -1);
  }
  setenv("KELTRANE_ROOT", root.c_str(), 1);

  Child service("KeltraneService", {"/debug"});
  const std::string log = ktlog::DailyLogFilePath(platform::clock::wallTime());
  ASSERT_TRUE(kttest::eventually(
      [&] { return readAll(log).find("ServiceExecutionThread: Service is up and running.") != std::string::npos; },
      60000, 50))
      << readAll(log);
  const std::string folder = runtimeFolderOf(root);
  ASSERT_FALSE(folder.empty());
  ASSERT_TRUE(std::filesystem::exists(dead)) << dead << " went before the second system started";

  // The second system: its own root, in a namespace where the folder of
  // this system's roots is an empty folder.
  const std::string script = "mount -t tmpfs tmpfs \"$2\" || exit 90; [ -d \"$1\" ] || exit 91; "
                             "KELTRANE_ROOT=\"$1\" exec \"$0\" /debug";
  Child other("/usr/bin/unshare",
              {"-m", "/bin/sh", "-c", script, kttest::binPath("KeltraneService"), second.path(), hidden.path()});
  setenv("KELTRANE_ROOT", second.path().c_str(), 1);
  const std::string otherLog = ktlog::DailyLogFilePath(platform::clock::wallTime());
  setenv("KELTRANE_ROOT", root.c_str(), 1);
  EXPECT_TRUE(kttest::eventually(
      [&] {
        return readAll(otherLog).find("ServiceExecutionThread: Service is up and running.") != std::string::npos;
      },
      60000, 50))
      << other.output();

  EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder << " was removed while its service ran";
  EXPECT_TRUE(std::filesystem::exists(dead)) << dead << " of a root only hidden from that start was removed";
  other.kill(SIGTERM);
  EXPECT_EQ(other.wait(30000), 0) << other.output();
  // The first system went on: its service stops at once, as it does when
  // its pipes and maps are where it left them.
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(30000), 0) << service.output();
}

}  // namespace
