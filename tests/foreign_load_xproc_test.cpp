// Libraries and check scripts another local user could change, against
// programs run as root: ktregsvr refuses to register them and says why and
// what to do; a registered library that user swaps is not loaded by a
// script run as root (ktscript), and a check script's result (the target's
// Info) says why. The library is a probe that leaves a note beside itself
// when its code runs; uid 65534 (nobody) is the other user.
//
// Needs root (chown, and acting as the other user through setpriv).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/script_host.h"
#include "platform/com.h"
#include "platform/registry.h"
#include "tests/test_root.h"

namespace {

namespace fs = std::filesystem;

const char *const kNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";

// Exit status, output and error output of a shell command line.
int shell(const std::string &command, std::string &out) {
  out.clear();
  FILE *p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return -1;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const std::string &s) { return "'" + s + "'"; }

class ForeignLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user (nobody)";
    if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "setpriv (util-linux) is missing";
    char tmpl[] = "/tmp/ktloadXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  }
  void TearDown() override {
    for (const std::string &link : links_) unlink(link.c_str());
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // A folder of `dir_` (0755, root's).
  std::string folder(const std::string &name) {
    const std::string f = dir_ + "/" + name;
    EXPECT_EQ(mkdir(f.c_str(), 0755), 0) << f;
    return f;
  }
  // A copy of the probe library at `path` (0644, root's).
  static void probeAt(const std::string &path) {
    fs::copy_file(KT_CAPS_PROBE_LIBRARY, path, fs::copy_options::overwrite_existing);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  }
  // Whether the probe ran anywhere below dir_, or from /tmp itself (its
  // note "loaded" beside it).
  bool probeRan() const {
    if (fs::exists("/tmp/loaded")) return true;
    for (const auto &e : fs::recursive_directory_iterator(dir_))
      if (e.path().filename() == "loaded") return true;
    return false;
  }
  void forgetRuns() const {
    std::vector<fs::path> notes;
    for (const auto &e : fs::recursive_directory_iterator(dir_))
      if (e.path().filename() == "loaded") notes.push_back(e.path());
    for (const fs::path &note : notes) fs::remove(note);
    if (fs::exists("/tmp/loaded")) fs::remove("/tmp/loaded");
  }

  std::string dir_;
  std::vector<std::string> links_;
};

// ktregsvr, run as root, on a library another user could change: in a
// folder of theirs, a file of theirs, a folder everyone may write (the
// sticky /tmp included), reached through their link in /tmp. Each is
// refused before any of its code runs, with the reason and what to do, and
// the exit status 1. The same library in root's own folder is loaded (the
// probe has no DllRegisterServer, so that fails on its own).
TEST_F(ForeignLoadTest, KtregsvrRefusesALibraryAnotherUserCouldChange) {
  kttest::TestRoot root;
  const std::string theirs = folder("theirs"), mine = folder("mine"), everyone = folder("everyone");
  probeAt(theirs + "/libprobe.so");
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  probeAt(mine + "/libtheirs.so");
  ASSERT_EQ(chown((mine + "/libtheirs.so").c_str(), 65534, 65534), 0);
  probeAt(mine + "/libprobe.so");
  ASSERT_EQ(chmod(everyone.c_str(), 0777), 0);
  probeAt(everyone + "/libprobe.so");
  const std::string inTmp = "/tmp/" + fs::path(dir_).filename().string() + "-libprobe.so";
  probeAt(inTmp);
  links_.push_back(inTmp);
  const std::string link = "/tmp/" + fs::path(dir_).filename().string() + "-link";
  std::string out;
  ASSERT_EQ(shell(std::string(kNobody) + " ln -s " + quoted(mine) + " " + quoted(link), out), 0) << out;
  links_.push_back(link);

  struct Case {
    std::string library, why;
  } cases[] = {
      {theirs + "/libprobe.so", theirs + " belongs to user 65534, not to this program's user (0) or root: give it "
                                         "to this program's user (chown 0 " + theirs + ")"},
      {mine + "/libtheirs.so", mine + "/libtheirs.so belongs to user 65534, not to this program's user (0) or root: "
                                      "give it to this program's user (chown 0 " + mine + "/libtheirs.so)"},
      {everyone + "/libprobe.so", everyone + " can be written by other users (mode 0777): take their right to write "
                                             "it away (chmod go-w " + everyone + ")"},
      {inTmp, "/tmp can be written by other users (mode 1777): take their right to write it away (chmod go-w /tmp)"},
      {link + "/libprobe.so", link + " is a link: remove the link (rm " + link + ") and let the program make the "
                                     "folder"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.library);
    EXPECT_EQ(shell(quoted(kttest::binPath("ktregsvr")) + " " + quoted(c.library), out), 1) << out;
    EXPECT_NE(out.find("ktregsvr: Library " + c.library + " not loaded: " + c.why + "."), std::string::npos) << out;
    EXPECT_NE(out.find("Put the library in a folder that only root or user 0 owns and can write"), std::string::npos)
        << out;
    EXPECT_FALSE(probeRan()) << "its code ran as root:\n" << out;
    forgetRuns();
  }
  // Root's own copy is loaded: what refused the others is where they lie.
  EXPECT_EQ(shell(quoted(kttest::binPath("ktregsvr")) + " " + quoted(mine + "/libprobe.so"), out), 1);
  EXPECT_EQ(out.find("not loaded"), std::string::npos) << out;
  EXPECT_TRUE(probeRan()) << out;
}

// A library registered from root's folder, then handed to the other user
// (the file, or its folder) and replaced by them: a script run as root
// that makes the object does not load it, and its error says which file,
// why and what to do. Before the hand-over the same run loads it.
TEST_F(ForeignLoadTest, ARegisteredLibraryAnotherUserSwapsIsNotRunAsRoot) {
  kttest::TestRoot root;
  const std::string lib = folder("lib"), library = lib + "/libprobe.so";
  probeAt(library);
  platform::com::ServerClass cls;
  cls.clsid = "{5C0FFEE0-4321-4ABC-9DEF-0123456789AB}";
  cls.progId = "Swapped.Probe";
  cls.friendlyName = "Probe";
  cls.threadingModel = "free";
  ASSERT_EQ(platform::com::writeClassRecords(cls, library), platform::com::kSOk);
  const std::string script = dir_ + "/probe.js";
  std::ofstream(script) << "try { new ActiveXObject('Swapped.Probe'); WScript.Echo('made'); }\n"
                           "catch (e) { WScript.Echo('not made: ' + e.message); }\n";
  const std::string run = quoted(kttest::binPath("ktscript")) + " " + quoted(script);
  std::string out;
  shell(run, out);
  ASSERT_TRUE(probeRan()) << "the records do not reach the library:\n" << out;
  forgetRuns();

  struct Case {
    const char *given;  // what is handed to the other user
    std::string chown;  // the command that hands it over
    std::string why;
  } cases[] = {
      {"the file", "chown 65534:65534 " + quoted(library),
       library + " belongs to user 65534, not to this program's user (0) or root: give it to this program's user "
                 "(chown 0 " + library + ")"},
      {"the folder", "chown root:root " + quoted(library) + " && chown 65534:65534 " + quoted(lib),
       lib + " belongs to user 65534, not to this program's user (0) or root: give it to this program's user "
             "(chown 0 " + lib + ")"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.given);
    ASSERT_EQ(shell(c.chown, out), 0) << out;
    // The other user puts a library of theirs in its place (here the
    // probe again, written anew or renamed over it).
    const std::string swap = std::string(c.given) == std::string("the file")
                                 ? "cp " + quoted(KT_CAPS_PROBE_LIBRARY) + " " + quoted(library)
                                 : "cp " + quoted(KT_CAPS_PROBE_LIBRARY) + " " + quoted(lib + "/new.so") +
                                       " && mv -f " + quoted(lib + "/new.so") + " " + quoted(library);
    ASSERT_EQ(shell(std::string(kNobody) + " sh -c " + quoted(swap), out), 0) << out;
    shell(run, out);
    EXPECT_FALSE(probeRan()) << "the other user's library ran as root:\n" << out;
    EXPECT_NE(out.find("not made: Automation server can't create object (Library " + library +
                       " not loaded: " + c.why + ". "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("register it from there again (ktregsvr <library>)"), std::string::npos) << out;
    forgetRuns();
  }

  // A check script of the service that makes the object: the target's
  // Info (the run's text) says the same.
  platform::registry::Key app;
  ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", app),
            platform::registry::Status::Success);
  ASSERT_EQ(app.writeString("HomePath", dir_ + "/"), platform::registry::Status::Success);
  ASSERT_EQ(ktcore::InitHomePath(), 0);
  const std::string check = dir_ + "/check.js";
  std::ofstream(check) << "function TargetFunction() { return new ActiveXObject('Swapped.Probe') ? 1 : 0; }\n";
  char text[kScriptTextSize] = {};
  ScriptHostStruct context;
  ASSERT_EQ(ktcore::ScriptPrime(check.c_str(), "JScript", {"", "", "", "", "", ""}, 5000, text, context), 0) << text;
  AllSampleValueStruct values[kScriptValueSlots]{};
  EXPECT_EQ(ktcore::ScriptRun(context, values, text), 1);
  ktcore::ScriptRelease(context);
  const std::string info = text;
  EXPECT_NE(info.find("Automation server can't create object (Library " + library + " not loaded: " + lib +
                      " belongs to user 65534"),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("Put the library in a folder that only root or user 0 owns and can write"), std::string::npos)
      << info;
  EXPECT_FALSE(probeRan());
  ktcore::state().homePath.clear();
}

}  // namespace
