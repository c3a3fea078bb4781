// Programs given the raw-socket right with "setcap cap_net_raw+ep", run by
// another user (uid 65534) with a root of that user's own: the console keeps
// no capability once its ICMP socket is open, and a program that holds one
// does not load the library that user's registration names.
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

#include "console/config/aquirer_lists.h"
#include "console/config/target_record.h"
#include "platform/com.h"
#include "platform/privileges.h"
#include "platform/registry.h"
#include "tests/default_definition.h"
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

// A program that opened a raw socket through the right and then dropped
// every capability (as the console does) still holds the socket, and with it
// the right to send what it likes: while it is open, the library that the
// user's registration names is not loaded (it would find the socket open).
// Run as uid 65534 in a network namespace of its own, where only the raw
// socket serves ICMP.
TEST_F(CapsTest, ARegisteredLibraryIsNotLoadedWhileARawSocketOpenedThroughTheRightIsHeld) {
  if (std::system("unshare -n true 2>/dev/null") != 0) GTEST_SKIP() << "unshare -n does not work here";
  kttest::TestRoot root;
  const std::string theirs = dir_ + "/theirs";
  ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
  fs::copy_file(KT_CAPS_PROBE_LIBRARY, theirs + "/libprobe.so");
  platform::com::ServerClass cls;
  cls.clsid = "{5C0FFEE0-1234-4ABC-9DEF-0123456789AC}";
  cls.progId = "Theirs.RawProbe";
  cls.friendlyName = "Probe";
  cls.threadingModel = "free";
  ASSERT_EQ(platform::com::writeClassRecords(cls, theirs + "/libprobe.so"), platform::com::kSOk);
  giveToNobody(root.path());
  giveToNobody(theirs);
  const std::string holder = copyWithRight("caps_raw_holder");
  const std::string said =
      shell("cd / && timeout 60 unshare -n " + std::string(kNobody) + " env KELTRANE_ROOT='" + root.path() +
            "' HOME='" + root.path() + "' '" + holder +
            "' Theirs.RawProbe");
  if (said.find("raw 1") == std::string::npos) GTEST_SKIP() << "no raw socket was opened:\n" << said;
  EXPECT_NE(said.find("not made"), std::string::npos) << said;
  // The person who started it reads why.
  EXPECT_NE(said.find(theirs + "/libprobe.so not loaded while this program holds a raw socket opened through a "
                               "capability: /tmp can be written by users other than root (mode 1777)"),
            std::string::npos)
      << said;
  struct stat st;
  EXPECT_NE(stat((theirs + "/loaded").c_str(), &st), 0)
      << "loaded while the raw socket was open: " << readText(theirs + "/loaded") << "\n" << said;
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

// The console, given the right and started by uid 65534 in a network
// namespace of its own (where ping sockets are closed to every group, so only
// the raw socket can serve the network tools), opens its raw ICMP socket and
// holds no capability afterwards.
TEST_F(CapsTest, TheConsoleHoldsNoCapabilityOnceItsRawSocketIsOpen) {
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
  // The socket is opened on the main thread before any other starts; a
  // second thread shows the console went on past that point.
  auto threads = [&] {
    size_t n = 0;
    if (DIR *d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
      while (dirent *e = readdir(d)) n += e->d_name[0] != '.';
      closedir(d);
    }
    return n;
  };
  bool raw = false, running = false;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !(raw && running) && std::chrono::steady_clock::now() < end;) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    raw = raw || (isConsole() && holdsRawSocket(pid));
    running = raw && threads() > 1;
    if (!(raw && running)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string effective, permitted;
  const bool read = platform::privileges::readCapabilities(std::to_string(pid), effective, permitted);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ASSERT_TRUE(raw) << "the console opened no raw socket:\n" << readText(log);
  ASSERT_TRUE(running) << readText(log);
  ASSERT_TRUE(read);
  EXPECT_EQ(effective, "0000000000000000") << readText(log);
  EXPECT_EQ(permitted, "0000000000000000");
}

// The console given the right and started by uid 65534 in a network
// namespace of its own (only the raw socket serves ICMP there), with Qt's
// plug-in folder named by that user (QT_PLUGIN_PATH) and Qt asked to say
// every folder it searches: while the raw socket is open, Qt never searches
// the user's folder, and the console says why on its standard error. The
// same console without the right searches it (the run is sound).
TEST_F(CapsTest, TheConsoleLoadsNoQtPlugInFromTheUsersFoldersWhileItHoldsTheRawSocket) {
  if (std::system("unshare -n true 2>/dev/null") != 0) GTEST_SKIP() << "unshare -n does not work here";
  kttest::TestRoot root;
  giveToNobody(root.path());
  const std::string theirs = dir_ + "/theirs-plugins";
  ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((theirs + "/platforms").c_str(), 0755), 0);
  giveToNobody(theirs);
  // Runs `console` until it has gone past its start (a second thread) or
  // ended; its output and whether it held a raw socket.
  auto run = [&](const std::string &console, bool &raw) {
    const std::string log = dir_ + "/console.out";
    const pid_t pid = fork();
    if (pid == 0) {
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(out, 2);
      const std::string rootVar = "KELTRANE_ROOT=" + root.path(), homeVar = "HOME=" + root.path(),
                        plugins = "QT_PLUGIN_PATH=" + theirs;
      execlp("unshare", "unshare", "-n", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env", "-u",
             "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM=offscreen", "QT_DEBUG_PLUGINS=1", plugins.c_str(), rootVar.c_str(),
             homeVar.c_str(), console.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    raw = false;
    size_t threads = 0;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         threads < 2 && std::chrono::steady_clock::now() < end;) {
      int status;
      if (waitpid(pid, &status, WNOHANG) == pid) return readText(log);
      char exe[4096];
      const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
      if (n > 0 && std::string(exe, size_t(n)) == console) {
        raw = raw || holdsRawSocket(pid);
        threads = 0;
        if (DIR *d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
          while (dirent *e = readdir(d)) threads += e->d_name[0] != '.';
          closedir(d);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The platform plug-in is loaded before the first window shows.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return readText(log);
  };
  // Lines that name the user's folder, but the console's own notice.
  auto searched = [&](const std::string &out) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      if (line.find(theirs) != std::string::npos && line.rfind("Keltrane: ", 0) != 0) return true;
    return false;
  };

  bool raw = false;
  const std::string withRight = run(copyWithRight("Keltrane"), raw);
  ASSERT_TRUE(raw) << "the console opened no raw socket:\n" << withRight;
  EXPECT_FALSE(searched(withRight)) << withRight;
  EXPECT_NE(withRight.find("Keltrane: QT_PLUGIN_PATH=" + theirs +
                           ": no Qt plug-in is loaded from there while the network tools hold a raw socket opened "
                           "through this program's capability"),
            std::string::npos)
      << withRight;

  const std::string plain = run(std::string(KT_BIN_DIR) + "/Keltrane", raw);
  EXPECT_TRUE(searched(plain)) << plain;
}

// The console as a person starts it from the desktop (its standard error
// read by nobody), given the right and run by uid 65534 in a network
// namespace of its own (only the raw socket serves ICMP there), polls two
// check scripts of its own: one asks for an object whose library that
// user's registration names in a folder under /tmp, the other for one whose
// library lies in a folder only root can write. While the raw socket is
// open the first library is not loaded, and the status bar says which, why
// and what to do, whole in its rows at the window's 1024 pixels; the daily
// log says it once however often the script asks again, and the standard
// error keeps its line. The Qt plug-in folder that user named
// (QT_PLUGIN_PATH), left out before any window exists, is said the same way
// once the window is up. The library from root's folder is loaded and gives
// no notice.
TEST_F(CapsTest, ALibraryRefusedWhileTheRawSocketIsHeldIsToldOnTheStatusBarOnce) {
  if (std::system("unshare -n true 2>/dev/null") != 0) GTEST_SKIP() << "unshare -n does not work here";
  // A folder only root can write, for the library that may be loaded.
  char rootsTemplate[] = "/run/ktcapXXXXXX";
  if (mkdtemp(rootsTemplate) == nullptr) GTEST_SKIP() << "no folder can be made under /run";
  const std::string roots = rootsTemplate;
  struct RemoveRoots {
    std::string path;
    ~RemoveRoots() { (void)!std::system(("rm -rf '" + path + "'").c_str()); }
  } removeRoots{roots};
  ASSERT_EQ(chmod(roots.c_str(), 0755), 0);
  fs::copy_file(KT_CAPS_PROBE_LIBRARY, roots + "/libprobe.so");
  ASSERT_EQ(chmod((roots + "/libprobe.so").c_str(), 0644), 0);
  if (const std::string why = platform::privileges::libraryRefusal(roots + "/libprobe.so"); !why.empty())
    GTEST_SKIP() << "no folder only root can write under /run: " << why;
  // The library notes beside itself that it was loaded: in a file that user
  // may write, in the folder only root can write.
  std::ofstream(roots + "/loaded").close();
  ASSERT_EQ(chown((roots + "/loaded").c_str(), 65534, 65534), 0);

  kttest::TestRoot root;
  kttest::LoadDefaultDefinition();
  if (HasFatalFailure()) return;
  const std::string theirs = dir_ + "/theirs";
  ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
  fs::copy_file(KT_CAPS_PROBE_LIBRARY, theirs + "/libprobe.so");
  const std::string refused = theirs + "/libprobe.so";
  platform::com::ServerClass cls;
  cls.clsid = "{5C0FFEE0-1234-4ABC-9DEF-0123456789AD}";
  cls.progId = "Theirs.BarProbe";
  cls.friendlyName = "Probe";
  cls.threadingModel = "free";
  ASSERT_EQ(platform::com::writeClassRecords(cls, refused), platform::com::kSOk);
  cls.clsid = "{5C0FFEE0-1234-4ABC-9DEF-0123456789AE}";
  cls.progId = "Roots.BarProbe";
  ASSERT_EQ(platform::com::writeClassRecords(cls, roots + "/libprobe.so"), platform::com::kSOk);

  // Targets 60 and 61 on the definition's first workspace, each a script
  // on an aquirer of its own that polls every second; they are the only
  // aquirers that run.
  int32_t workspace = 0;
  {
    config::TargetRecord first;
    ASSERT_EQ(config::ReadTargetRecord(0, first), 0);
    workspace = first.Workspace;
  }
  const std::pair<int32_t, std::string> scripts[] = {{60, "Theirs.BarProbe"}, {61, "Roots.BarProbe"}};
  for (const auto &[id, progId] : scripts) {
    const std::string file = theirs + "/probe" + std::to_string(id) + ".js";
    std::ofstream(file, std::ios::binary) << "function TargetFunction(a1, a2, a3, a4, a5, a6) {\n"
                                             "  try { new ActiveXObject('"
                                          << progId
                                          << "'); return 1; } catch (e) { return 2; }\n"
                                             "}\n";
    config::TargetRecord r;
    r.MasterId = -1;
    r.Workspace = workspace;
    r.Role = 0;
    r.GraphType = 1;
    r.HistorySize = 360;
    r.TargetId = id;
    r.SourceType = config::kSourceScript;
    r.ValueKind = kSampleKindDouble;
    r.RefreshRate = 1000;
    r.Timeout = 20000;
    r.AquirerId = id - 54;  // 6 and 7: no target of the definition uses them
    r.GraphId = -1;
    config::SetText(r.Host, "127.0.0.1");
    config::SetText(r.ScriptFile, file.c_str());
    config::SetText(r.ScriptLanguage, "JScript");
    config::SetText(r.Title, progId.c_str());
    ASSERT_EQ(config::WriteTargetRecord(id, r), platform::registry::Status::Success);
    ASSERT_TRUE(config::AddTargetToThread(id - 54, id));
  }
  {
    platform::registry::Key key;
    ASSERT_EQ(platform::registry::openKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", key),
              platform::registry::Status::Success);
    const int32_t ids[2] = {6, 7};
    key.writeBinary("ThreadIDs", ids, sizeof ids);
    key.writeDword("NumberThreads", 2);
  }
  const std::string shots = dir_ + "/shots";
  ASSERT_EQ(mkdir(shots.c_str(), 0755), 0);
  // Qt's plug-in folder named by that user: left out before the window
  // exists, said on the bar once it is up.
  const std::string plugins = theirs + "/plugins";
  ASSERT_EQ(mkdir(plugins.c_str(), 0755), 0);
  // The console's normal 1024 pixels on a screen that holds them (the
  // offscreen platform's own is 800 x 600; that user cannot write the
  // driver's own screen file in the build's folder).
  const std::string screen = dir_ + "/screen-1280x1024.json";
  std::ofstream(screen) << R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1280, "height": 1024, )"
                           R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  giveToNobody(root.path());
  giveToNobody(theirs);
  giveToNobody(shots);

  // The console through its own entry (the test's driver, given the right
  // as the program is), its standard error kept aside.
  const std::string driver = copyWithRight("ktconsoledriver");
  const std::string errors = dir_ + "/console.err";
  kttest::Child console("/bin/sh",
                        {"-c", "exec 2>\"$0\"; exec \"$@\"", errors, "unshare", "-n", "setpriv", "--reuid=65534",
                         "--regid=65534", "--clear-groups", "env", "-u", "XDG_RUNTIME_DIR",
                         "QT_QPA_PLATFORM=offscreen:configfile=" + screen,
                         "KELTRANE_AQUIRER_WAIT_MS=3000", "QT_PLUGIN_PATH=" + plugins, "KELTRANE_ROOT=" + root.path(),
                         "HOME=" + root.path(), driver, "survive"});
  ASSERT_TRUE(console.waitForLine("ready", 120000)) << console.output() << readText(errors);
  auto ask = [&](const std::string &command, const std::string &end) {
    std::vector<std::string> lines;
    if (!console.writeLine(command)) return lines;
    for (std::string l = console.nextLine(60000); !l.empty(); l = console.nextLine(60000)) {
      if (l == end) break;
      lines.push_back(l);
      if (end.empty()) break;
    }
    return lines;
  };
  auto state = [&](const std::string &name) {
    for (const std::string &l : ask("state", "state end"))
      if (l.rfind(name + "=", 0) == 0) return l.substr(name.size() + 1);
    return std::string("<no answer>");
  };
  // How many rounds target `id` has had (the samples its ring holds).
  auto rounds = [&](int32_t id) {
    const std::vector<std::string> l = ask("ring " + std::to_string(id), "");
    const size_t at = l.empty() ? std::string::npos : l[0].find("ticks=");
    if (at == std::string::npos || at + 6 >= l[0].size()) return size_t(0);
    return size_t(std::count(l[0].begin() + long(at), l[0].end(), ',') + 1);
  };

  const std::string rowWhat = "Library " + refused + " not loaded: /tmp can be written by users other than root (mode 1777).";
  const std::string rowEffect =
      "Its objects are not made while this program holds a raw socket opened through its capability.";
  const std::string rowAdvice =
      "Register it from a folder only root can write, or setcap only a program root owns in a tree only root can "
      "write.";
  const std::string plugInRows[] = {
      "Qt plug-ins not loaded from QT_PLUGIN_PATH=" + plugins + ": a folder this user names.",
      "Qt searches only folders only root can write while this program holds a raw socket opened through its "
      "capability.",
      "Put the plug-ins in a folder only root can write, or setcap only a program root owns in a tree only root "
      "can write."};
  const std::string plugInNotice = plugInRows[0] + " " + plugInRows[1] + " " + plugInRows[2];
  const std::string libraryNotice = rowWhat + " " + rowEffect + " " + rowAdvice;
  std::string notice;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       notice.find(rowWhat) == std::string::npos && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    notice = state("notice");
  }
  const std::string said = readText(errors);
  if (said.find("raw socket") == std::string::npos && notice.find(rowWhat) == std::string::npos) {
    ask("quit", "");
    console.wait(60000);
    GTEST_SKIP() << "no raw socket was opened:\n" << said;
  }
  EXPECT_EQ(notice, plugInNotice + "  |  " + libraryNotice) << said << readText(errors);
  // Each row whole in its room at the window's 1024 pixels.
  EXPECT_EQ(state("width"), "1024");
  const std::string shown = state("shown");
  EXPECT_EQ(shown, plugInRows[0] + "|" + plugInRows[1] + "|" + plugInRows[2] + "|" + rowWhat + "|" + rowEffect + "|" +
                       rowAdvice);
  EXPECT_EQ(shown.find("\u2026"), std::string::npos) << shown;
  {
    const std::string fits = state("fits");
    std::istringstream pieces(fits);
    int rows = 0;
    for (std::string piece; std::getline(pieces, piece, '|'); ++rows) {
      int width = 0, room = 0;
      ASSERT_EQ(std::sscanf(piece.c_str(), "%d/%d", &width, &room), 2) << fits;
      EXPECT_LE(width, room) << fits;
      EXPECT_GT(width, 300) << fits;
    }
    EXPECT_EQ(rows, 6) << fits;
  }
  // Red on the bar: the outage is up.
  {
    const std::vector<std::string> frames = ask("frames 1 0", "frames end");
    ASSERT_EQ(frames.size(), 1u);
    int red = 0;
    ASSERT_EQ(std::sscanf(frames[0].c_str() + frames[0].find("red="), "red=%d", &red), 1) << frames[0];
    EXPECT_GT(red, 1000) << frames[0];
  }
  ask("shot " + shots + "/library_refused", "");

  // Both scripts go on asking, round after round: the root's library was
  // loaded without a word, the user's is said once.
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       (rounds(60) < 4 || rounds(61) < 4) && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_GE(rounds(60), 4u);
  EXPECT_GE(rounds(61), 4u);
  notice = state("notice");
  EXPECT_EQ(notice, plugInNotice + "  |  " + libraryNotice);
  EXPECT_EQ(notice.find(roots), std::string::npos) << notice;
  EXPECT_EQ(state("shown"), shown);
  // The bottom bar's log list holds it once.
  {
    const std::vector<std::string> logged = ask("logs " + refused, "logs end");
    EXPECT_EQ(logged.size(), 1u) << [&] {
      std::string all;
      for (const std::string &l : logged) all += l + "\n";
      return all;
    }();
  }
  EXPECT_EQ(ask("quit", "").size(), 0u);
  EXPECT_EQ(console.wait(60000), 0) << console.output();

  // The standard error keeps its line, once; nothing of root's library.
  const std::string errText = readText(errors);
  const std::string errLine = refused + " not loaded while this program holds a raw socket opened through a "
                                        "capability: /tmp can be written by users other than root (mode 1777)";
  size_t lines = 0;
  for (size_t at = errText.find(errLine); at != std::string::npos; at = errText.find(errLine, at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << errText;
  EXPECT_NE(errText.find("QT_PLUGIN_PATH=" + plugins + ": no Qt plug-in is loaded from there"), std::string::npos)
      << errText;
  EXPECT_EQ(errText.find(roots), std::string::npos) << errText;
  // Root's library was loaded by the console (no right is left to it).
  EXPECT_EQ(readText(roots + "/loaded"), "no packet socket");
  struct stat st;
  EXPECT_NE(stat((theirs + "/loaded").c_str(), &st), 0) << "loaded while the raw socket was open";
  // The daily log holds it once, as one line.
  {
    std::string logs;
    for (const auto &entry : fs::recursive_directory_iterator(root.path()))
      if (entry.is_regular_file() && entry.path().filename().string().rfind("log", 0) == 0 &&
          entry.path().extension() == ".txt")
        logs += readText(entry.path().string());
    for (const std::string &logLine : {libraryNotice, plugInNotice}) {
      size_t times = 0;
      for (size_t at = logs.find(logLine); at != std::string::npos; at = logs.find(logLine, at + 1)) ++times;
      EXPECT_EQ(times, 1u) << logLine << "\n" << logs;
    }
    EXPECT_EQ(logs.find(roots), std::string::npos);
  }
  std::error_code ec;
  fs::create_directories(std::string(KT_SCREENSHOT_DIR), ec);
  fs::copy_file(shots + "/library_refused.png", std::string(KT_SCREENSHOT_DIR) + "/caps_library_refused.png",
                fs::copy_options::overwrite_existing, ec);
}

}  // namespace
