// Programs given the raw-socket right with "setcap cap_net_raw+ep", run by
// another user (uid 65534) with a root of that user's own: the console, which
// needs no right, drops it at its start, and a program that holds one does
// not load the library that user's registration names.
//
// Needs root (setcap, setpriv) and a file system where file capabilities
// take effect; otherwise the tests are skipped with the reason.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/com.h"
#include "platform/privileges.h"
#include "tests/test_root.h"

namespace {

namespace fs = std::filesystem;

const char *const kNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";

// Output and error output of a shell command line.
std::string shell(const std::string &command) {
  std::string out;
  FILE *p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

std::string readText(const std::string &path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class CapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "setcap and running as another user need root";
    if (std::system("command -v setcap >/dev/null && command -v setpriv >/dev/null") != 0)
      GTEST_SKIP() << "setcap (libcap2-bin) or setpriv (util-linux) is missing";
    char tmpl[] = "/tmp/ktcapXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    // Does a file capability take effect here (no nosuid mount, no
    // container that forbids it)? A copy of cat tells.
    fs::copy_file("/bin/cat", dir_ + "/cat");
    if (std::system(("setcap cap_net_raw+ep '" + dir_ + "/cat' 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "setcap does not work on " << dir_;
    const std::string status = shell(std::string(kNobody) + " '" + dir_ + "/cat' /proc/self/status");
    if (status.find("CapEff:\t0000000000002000") == std::string::npos)
      GTEST_SKIP() << "file capabilities do not take effect here:\n" << status;
  }
  void TearDown() override {
    if (!dir_.empty()) (void)!std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // A copy of a program of the build with CAP_NET_RAW, as the manual's setcap
  // line gives it.
  std::string copyWithRight(const std::string &program) {
    const std::string copy = dir_ + "/" + program;
    fs::copy_file(std::string(KT_BIN_DIR) + "/" + program, copy);
    chmod(copy.c_str(), 0755);
    EXPECT_EQ(std::system(("setcap cap_net_raw+ep '" + copy + "'").c_str()), 0);
    return copy;
  }

  // `path` and everything in it given to uid 65534.
  static void giveToNobody(const std::string &path) {
    ASSERT_EQ(std::system(("chown -R 65534:65534 '" + path + "'").c_str()), 0);
  }

  std::string dir_;
};

// The class records of another user's root name a library in that user's
// folder; a script run by a program that holds CAP_NET_RAW asks for the
// class. The library is not loaded; without the capability it is (which
// shows the records are sound).
TEST_F(CapsTest, ARegisteredLibraryOfTheUserIsNotLoadedWhileACapabilityIsHeld) {
  kttest::TestRoot root;
  const std::string theirs = dir_ + "/theirs";
  ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
  fs::copy_file(KT_CAPS_PROBE_LIBRARY, theirs + "/libprobe.so");
  platform::com::ServerClass cls;
  cls.clsid = "{5C0FFEE0-1234-4ABC-9DEF-0123456789AB}";
  cls.progId = "Theirs.Probe";
  cls.friendlyName = "Probe";
  cls.threadingModel = "free";
  ASSERT_EQ(platform::com::writeClassRecords(cls, theirs + "/libprobe.so"), platform::com::kSOk);
  std::ofstream(theirs + "/probe.js")
      << "try { new ActiveXObject(\"Theirs.Probe\"); WScript.Echo(\"made\"); }\n"
         "catch (e) { WScript.Echo(\"not made: \" + e.message); }\n";
  giveToNobody(root.path());
  giveToNobody(theirs);
  const std::string run = "cd / && timeout 60 " + std::string(kNobody) + " env KELTRANE_ROOT='" + root.path() +
                          "' HOME='" + root.path() + "' ";

  const std::string withRight = copyWithRight("ktscript");
  const std::string said = shell(run + "'" + withRight + "' '" + theirs + "/probe.js'");
  EXPECT_NE(said.find("not made"), std::string::npos) << said;
  struct stat st;
  EXPECT_NE(stat((theirs + "/loaded").c_str(), &st), 0)
      << "loaded with CAP_NET_RAW: " << readText(theirs + "/loaded") << "\n" << said;

  // The same run without the right loads it (it is no object server, so
  // the object is still not made).
  const std::string plain = shell(run + "'" + std::string(KT_BIN_DIR) + "/ktscript' '" + theirs + "/probe.js'");
  EXPECT_EQ(readText(theirs + "/loaded"), "no packet socket") << plain;
}

// Inode numbers of the sockets process `pid` holds.
std::set<std::string> socketInodes(pid_t pid) {
  std::set<std::string> inodes;
  const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
  DIR *d = opendir(fdDir.c_str());
  if (d == nullptr) return inodes;
  while (dirent *e = readdir(d)) {
    char target[256];
    const ssize_t n = readlink((fdDir + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string link(target, size_t(n));
    if (link.rfind("socket:[", 0) == 0) inodes.insert(link.substr(8, link.size() - 9));
  }
  closedir(d);
  return inodes;
}

// Whether process `pid` holds a raw IPv4 socket (its network namespace's
// /proc/<pid>/net/raw lists the socket's inode in column 10).
bool holdsRawSocket(pid_t pid) {
  const std::set<std::string> mine = socketInodes(pid);
  std::ifstream raw("/proc/" + std::to_string(pid) + "/net/raw");
  std::string line;
  std::getline(raw, line);  // the heading
  while (std::getline(raw, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (w.size() > 9 && mine.count(w[9]) != 0) return true;
  }
  return false;
}

// The console, given the right all the same and started by uid 65534 in a
// network namespace of its own (where ping sockets are closed to every
// group), drops it at its start: once it runs it holds no capability and no
// raw socket (its network tools would go through the ICMP helper).
TEST_F(CapsTest, TheConsoleGivenTheRightDropsItAtItsStart) {
  if (std::system("unshare -n true 2>/dev/null") != 0) GTEST_SKIP() << "unshare -n does not work here";
  kttest::TestRoot root;
  giveToNobody(root.path());
  const std::string console = copyWithRight("Keltrane");
  const std::string log = dir_ + "/console.out";

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    const std::string rootVar = "KELTRANE_ROOT=" + root.path(), homeVar = "HOME=" + root.path();
    // unshare, setpriv and env each replace themselves: the pid stays the
    // console's.
    execlp("unshare", "unshare", "-n", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env", "-u",
           "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM=offscreen", rootVar.c_str(), homeVar.c_str(), console.c_str(),
           static_cast<char *>(nullptr));
    _exit(127);
  }
  auto isConsole = [&] {
    char exe[4096];
    const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
    return n > 0 && std::string(exe, size_t(n)) == console;
  };
  // The rights are dropped on the main thread before any other starts; a
  // second thread shows the console went on past that point.
  auto threads = [&] {
    size_t n = 0;
    if (DIR *d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
      while (dirent *e = readdir(d)) n += e->d_name[0] != '.';
      closedir(d);
    }
    return n;
  };
  bool running = false;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !running && std::chrono::steady_clock::now() < end;) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    running = isConsole() && threads() > 1;
    if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string effective, permitted;
  const bool read = platform::privileges::readCapabilities(std::to_string(pid), effective, permitted);
  const bool raw = holdsRawSocket(pid);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ASSERT_TRUE(running) << readText(log);
  ASSERT_TRUE(read);
  EXPECT_EQ(effective, "0000000000000000") << readText(log);
  EXPECT_EQ(permitted, "0000000000000000");
  EXPECT_FALSE(raw);
}

}  // namespace
