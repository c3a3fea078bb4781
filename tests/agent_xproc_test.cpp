// The remote agent as a real "Remote /debug" process against a scripted
// passive server on loopback that speaks the aquirer app's side of the
// protocol byte for byte.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/md5.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "tests/agent_setup.h"
#include "tests/eventually.h"
#include "tests/fake_passive_server.h"
#include "tests/test_root.h"

namespace {

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;
namespace reg = platform::registry;
using kttest::FakePassiveServer;
using kttest::md5;

const char *const kListModules =
    "ListModules gps{Com Port[COM1:,COM2:,COM3:,COM4:,COM5:,COM6:,COM7:,COM8:]:COM7:^,Speed[4800,9600,19200,38400,"
    "57600,115200]:57600^,Number Bits [6,7,8]:8^,Parity[NO PARITY,ODD PARITY,EVEN PARITY,MARK PARITY,SPACE "
    "PARITY]:NO PARITY^,Stop Bits[ONE STOP BIT,ONE 5STOP BITS,TWO STOP BITS]:ONE STOP BIT^,NMEA0183 Sentence to "
    "Use[RMC,GGA,Demo]:RMC},mod1{Param1[1,2,3]^,Param2[]:test},mod2{Test[]:}";

class AgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    oldDir_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
    // The agent keeps its script files under its working directory.
    ASSERT_EQ(chdir(root_.path().c_str()), 0);
  }
  void TearDown() override {
    agent_.reset();
    (void)!chdir(oldDir_.c_str());
  }

  void writeSettings(const FakePassiveServer &server, const std::string &secret) {
    reg::Key key;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Remote", key), reg::Status::Success);
    key.writeString("KeltraneServer", "127.0.0.1");
    key.writeString("SharedSecret", secret);
    key.writeString("UseHostName", "agent-7");
    key.writeDword("TCPPort", server.dataPort());
    key.writeDword("TCPComPort", server.commandPort());
    key.writeDword("ActionTimeout", 16);
    key.writeDword("CommandMapSize", 1);
    key.writeString("MapScript0", "Shell");
    key.writeString("MapCommand0", "/bin/sh");
    key.writeString("MapHeader0", "#!/bin/sh\n");
    key.writeString("MapFooter0", "main $a $b\\n");
    key.writeString("MapActionFooter0", "report -Title- -Host- -TargetID- -Extras-\\n");
  }

  void startAgent() { agent_ = std::make_unique<kttest::Child>("Remote", std::vector<std::string>{"/debug"}); }

  // The agent's own folder, where its Scripts and Modules folders are.
  static std::string agentFolder() { return platform::paths::dataFolder() + "/Remote"; }

  // `path` relative to the agent's folder.
  std::string readFile(const std::string &path) {
    std::ifstream in(agentFolder() + "/" + path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  static void installPlugin() { ASSERT_TRUE(kttest::InstallTestPlugin()); }

  kttest::TestRoot root_;
  std::string oldDir_;
  std::unique_ptr<kttest::Child> agent_;
};

TEST_F(AgentTest, LogOnAnnounceRunScriptsAndActions) {
  FakePassiveServer server("pass phrase");
  server.stores.push_back({11, "Shell", "\"hello world\"^,\"2000\"^,\"\"^,\"\"^,\"\"^,\"\"", "",
                           "main() { echo \"arg1=$1 arg2=$2\"; }\n", 2, 10});
  server.startOnReady = {{0, 0}};
  server.actions[5] = {"shell", "report() { printf '%s|%s|%s|%s\\n' \"$1\" \"$2\" \"$3\" \"$4\"; }\n"};
  writeSettings(server, "pass phrase");
  startAgent();

  // Log-on and announcement, in order, with the digest of salt and secret.
  ASSERT_GE(server.waitExact("Ready"), 0) << agent_->output();
  std::vector<std::string> lines = server.lines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "HostIdent agent-7");
  // The agent's nonce, then its digest only after the server's proof; the
  // command connection's first line proves the log-on.
  ASSERT_EQ(lines[1].size(), 9u + 32u);
  EXPECT_EQ(lines[1].substr(0, 9), "SendSalt ");
  EXPECT_EQ(lines[1].find_first_not_of("0123456789ABCDEF", 9), std::string::npos);
  EXPECT_EQ(lines[2], "Authenticate " + md5(server.salt() + "pass phrase"));
  ASSERT_TRUE(kttest::eventually([&] { return !server.commandLines().empty(); }, 5000));
  EXPECT_EQ(server.commandLines()[0], "CommandLogOn " + md5("CommandLogOn " + server.salt() + " pass phrase"));
  EXPECT_EQ(lines[3], "Capability 3");
  EXPECT_EQ(lines[4], kListModules);
  EXPECT_EQ(lines[5], "Ready");

  // Set-up exchange, then the script's results, again every refresh period.
  int feed = server.waitExact("Feed 0 arg1=hello world arg2=2000\n");
  ASSERT_GE(feed, 0) << agent_->output();
  lines = server.lines();
  std::vector<std::string> setup(lines.begin() + 6, lines.begin() + 14);
  EXPECT_EQ(setup, (std::vector<std::string>{"SendLang 0", "SendID 0", "SendArgs 0", "SendModuleName 0",
                                             "SendScript 0", "SendMD5", "SendRefreshRate 0", "SendTimeout 0"}));
  EXPECT_EQ(readFile("Scripts/Script0.script"),
            "#!/bin/sh\nmain() { echo \"arg1=$1 arg2=$2\"; }\nmain 'hello world' '2000'\n");
  int second = server.waitExact("Feed 0 arg1=hello world arg2=2000\n", 15000, size_t(feed) + 1);
  ASSERT_GE(second, 0);
  EXPECT_GE(server.timeOf(second) - server.timeOf(feed), std::chrono::milliseconds(1500));

  // An alarm action with hostile values: they arrive unchanged and run nothing.
  size_t before = server.lines().size();
  server.sendCommand(
      "DoAction 5 \"Disk \"C\" full # $(touch pwned); `touch pwned2`\"^,\"host1\"^,\"12\"^,\"1\"^,\"0\"^,"
      "\"it's ok\"^,\"3\"^,\"0\"^,\"0\"^,\"1\"");
  int log = server.waitPrefix("LogInsert Disk", 15000, before);
  ASSERT_GE(log, 0) << agent_->output();
  EXPECT_EQ(server.lines()[size_t(log)], "LogInsert Disk \"C\" full # $(touch pwned); `touch pwned2`|host1|12|it's ok\n");
  lines = server.lines();
  // Feeds of the target may come between; keep only the action's lines.
  std::vector<std::string> actionLines;
  for (size_t i = before; i < size_t(log); ++i)
    if (lines[i].rfind("Feed", 0) != 0 && lines[i] != "noop") actionLines.push_back(lines[i]);
  EXPECT_EQ(actionLines, (std::vector<std::string>{"SendActionLang 5", "SendActionScript 5", "SendMD5"}));
  struct stat st;
  for (const std::string &folder : {root_.path(), agentFolder(), agentFolder() + "/Scripts"})
    for (const char *name : {"/pwned", "/pwned2"}) EXPECT_NE(stat((folder + name).c_str(), &st), 0) << folder << name;

  // Stop: the agent confirms, and feeds no more.
  before = server.lines().size();
  server.sendCommand("Stop 0");
  ASSERT_GE(server.waitExact("Stopped 0", 5000, before), 0);
  EXPECT_LT(server.waitPrefix("Feed 0", 3000, before), 0);

  // A mode change is echoed; one for an unknown store is not.
  before = server.lines().size();
  server.sendCommand("ChangeMode 9 1");
  server.sendCommand("ChangeMode 0 1");
  ASSERT_GE(server.waitExact("ChangeMode 0 1", 5000, before), 0);
  EXPECT_LT(server.waitExact("ChangeMode 9 1", 500, before), 0);

  // SIGTERM ends the foreground run cleanly.
  agent_->kill(SIGTERM);
  EXPECT_EQ(agent_->wait(10000), 0);
}

TEST_F(AgentTest, JScriptTargetRunsThroughKtscript) {
  FakePassiveServer server("s");
  server.stores.push_back({51, "JScript", "\"4\"^,\"it's \"quoted\"\"", "",
                           "function main(n, text) { WScript.Echo(n * 10, text); WScript.Quit(0); }\n", 2, 10});
  server.stores.push_back(
      {52, "jscript", "\"x\"^,\"y\"", "", "function main() {\n  WScript.Echo('half');\n  missing();\n}\n", 60, 10});
  server.startOnReady = {{0, 0}, {1, 0}};
  writeSettings(server, "s");
  {
    reg::Key key;
    ASSERT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Remote", key), reg::Status::Success);
    key.writeDword("CommandMapSize", 2);
    key.writeString("MapScript1", "JScript");
    key.writeString("MapCommand1", kttest::binPath("ktscript"));
    key.writeString("MapHeader1", "// header\n");
    key.writeString("MapFooter1", "main($a, $b);\\n");
    key.writeString("MapActionFooter1", "");
  }
  startAgent();

  // The value the script echoes is fed back, run after run.
  int feed = server.waitExact("Feed 0 40 it's \"quoted\"\n");
  ASSERT_GE(feed, 0) << agent_->output();
  EXPECT_EQ(readFile("Scripts/Script0.script"),
            "// header\nfunction main(n, text) { WScript.Echo(n * 10, text); WScript.Quit(0); }\n"
            "main(\"4\", \"it\\'s \\\"quoted\\\"\");\n");
  ASSERT_GE(server.waitExact("Feed 0 40 it's \"quoted\"\n", 15000, size_t(feed) + 1), 0);

  // A script error reaches the server as the run's failure (as a local
  // script's error fails its round), with the output written before it, its
  // line counted in the script file (the header is line 1). It is never fed
  // as values.
  int error = server.waitPrefix("Failure 1 half\nScripts/Script1.script(4) JScript runtime error: ReferenceError: ");
  ASSERT_GE(error, 0) << agent_->output();
  EXPECT_LT(server.waitPrefix("Feed 1", 100), 0);
}

TEST_F(AgentTest, InstallTwiceAndUninstall) {
  for (const char *arg : {"/install", "/INSTALL"}) {
    kttest::Child c("Remote", {arg});
    EXPECT_EQ(c.wait(20000), 0) << arg;
  }
  platform::service::ServiceConfig config;
  ASSERT_EQ(platform::service::readConfig("KeltraneRemote", config), platform::service::Error::None);
  EXPECT_EQ(config.displayName, "Keltrane Remote");
  EXPECT_EQ(config.description, "Remote Monitoring and Alarming for Keltrane");
  EXPECT_EQ(config.program, kttest::binPath("Remote"));
  kttest::Child u("Remote", {"/uninstall"});
  EXPECT_EQ(u.wait(20000), 0);
  EXPECT_EQ(platform::service::readConfig("KeltraneRemote", config), platform::service::Error::DoesNotExist);
}

TEST_F(AgentTest, LongOutputIsCutAndEndlessScriptIsKilledAfterItsTimeOut) {
  FakePassiveServer server("s");
  // 1 MiB of output; then a script that never ends.
  server.stores.push_back({21, "Shell", "", "",
                           "main() { i=0; while [ $i -lt 1024 ]; do printf '%01024d' $i; i=$((i+1)); done; }\n", 60,
                           30});
  server.stores.push_back(
      {22, "Shell", "", "", "main() { echo $$ > endless.pid; echo started; while :; do sleep 1; done; }\n", 60, 1});
  server.startOnReady = {{0, 0}, {1, 0}};
  writeSettings(server, "s");
  startAgent();

  int feed = server.waitPrefix("Feed 0 ", 30000);
  ASSERT_GE(feed, 0) << agent_->output();
  char first[1025];
  std::snprintf(first, sizeof first, "%01024d", 0);
  // The output's first 4096 bytes reach the line, which the sender cuts at 1023 characters.
  EXPECT_EQ(server.lines()[size_t(feed)], ("Feed 0 " + std::string(first)).substr(0, 1023));

  int setupDone = server.waitExact("SendTimeout 1");
  ASSERT_GE(setupDone, 0);
  int failure = server.waitExact("Failure 1 (Script Timeout exceeded, sent BREAK) \"started\n\"", 60000);
  ASSERT_GE(failure, 0) << agent_->output();
  EXPECT_EQ(server.lines()[size_t(failure) - 1],
            "LogInsert: Script processes killed, timeout of 1 seconds exceeded, AquirerID: 22, output: started\n.");
  // Killed one second after its time-out, not a thousand.
  auto after = server.timeOf(failure) - server.timeOf(setupDone);
  EXPECT_GE(after, std::chrono::milliseconds(1900));
  EXPECT_LT(after, std::chrono::milliseconds(60000));
  pid_t pid = 0;
  std::ifstream(agentFolder() + "/endless.pid") >> pid;
  ASSERT_GT(pid, 0);
  // Gone, or a zombie its parent has not reaped yet.
  EXPECT_TRUE(kttest::eventually([pid] {
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
    size_t paren = stat.rfind(')');
    return stat.empty() || (paren != std::string::npos && stat.compare(paren + 2, 1, "Z") == 0);
  }, 5000, 50));
  struct stat st;
  EXPECT_NE(stat((agentFolder() + "/Scripts/Script1.active").c_str(), &st), 0);
}

TEST_F(AgentTest, ServerClosingLeadsToPacedReconnects) {
  FakePassiveServer server("s");
  server.stores.push_back({31, "Shell", "", "", "main() { echo 1; }\n", 60, 10});
  server.startOnReady = {{0, 0}};
  writeSettings(server, "s");
  startAgent();
  ASSERT_GE(server.waitExact("SendTimeout 0"), 0) << agent_->output();

  // The server goes away: every new connection is closed unanswered.
  server.mute = true;
  // It keeps trying, one connection per 2 s at most: the third attempt
  // comes no sooner than 4 s after the drop (a loaded machine only makes it
  // later, so there is no upper time bound).
  const int acceptsBefore = server.dataAccepts();
  const auto dropped = std::chrono::steady_clock::now();
  server.dropClient();
  ASSERT_TRUE(kttest::eventually([&] { return server.dataAccepts() - acceptsBefore >= 3; }, 120000, 5))
      << agent_->output();
  const auto tookMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - dropped).count();
  EXPECT_GE(tookMs, 4000 - 50);
  EXPECT_TRUE(agent_->waitForLine("Server did not send Salt, is this IP in the Access List?", 20000));

  // Back again: a fresh log-on, and the targets are set up anew.
  size_t before = server.lines().size();
  server.mute = false;
  ASSERT_GE(server.waitExact("Ready", 10000, before), 0);
  ASSERT_GE(server.waitExact("SendTimeout 0", 10000, before), 0);
}

TEST_F(AgentTest, ModuleValuesAreFedAndFailingModulesBackOff) {
  // The test plug-in lies in the agent's Modules folder; the loader's search
  // path is not used.
  installPlugin();
  setenv("LD_LIBRARY_PATH", "/nonexistent", 1);
  FakePassiveServer server("s");
  server.stores.push_back({41, "Module", "\"12.5\"^,\"-3.25\"", "GPS", "", 2, 10});
  server.stores.push_back({42, "Module", "", "NMEA", "", 2, 10});
  server.startOnReady = {{0, 0}, {1, 0}};
  writeSettings(server, "s");
  startAgent();
  unsetenv("LD_LIBRARY_PATH");

  ASSERT_GE(server.waitExact("LogInsert loading module libTavrenmod.so"), 0) << agent_->output();
  ASSERT_GE(server.waitExact("LogInsert Module GPS reported: started 12.5^,-3.25"), 0);
  int feed = server.waitExact("Feed 0 12.500000\t-3.250000");
  ASSERT_GE(feed, 0);
  // No script exchange for a module target.
  for (const std::string &l : server.lines()) EXPECT_NE(l, "SendScript 0");

  // A module other than "GPS" is refused, and retried at a pace.
  int firstFail = server.waitExact("LogInsert AddModule failed, Unable to locate dll for NMEA");
  ASSERT_GE(firstFail, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  int fails = 0;
  for (const std::string &l : server.lines()) fails += l == "LogInsert AddModule failed, Unable to locate dll for NMEA";
  EXPECT_LE(fails, 4);

  // Stopped: no more values for it.
  size_t before = server.lines().size();
  server.sendCommand("Stop 0");
  ASSERT_GE(server.waitExact("Stopped 0", 5000, before), 0);
  EXPECT_LT(server.waitPrefix("Feed 0", 3000, server.lines().size()), 0);
}

// An alarm's title with Tcl's command brackets, Ruby's interpolation and the
// shells' substitutions reaches a Tcl action as text, and runs nothing.
TEST_F(AgentTest, ATclActionGetsAHostileTitleAsText) {
  if (access("/usr/bin/tclsh", X_OK) != 0) GTEST_SKIP() << "no tclsh (package tcl)";
  FakePassiveServer server("s");
  server.actions[5] = {"tcl", "proc report {t h} { puts \"$t|$h\" }\n"};
  writeSettings(server, "s");
  {
    reg::Key key;
    ASSERT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Remote", key), reg::Status::Success);
    key.writeDword("CommandMapSize", 2);
    key.writeString("MapScript1", "Tcl");
    key.writeString("MapCommand1", "/usr/bin/tclsh");
    key.writeString("MapHeader1", "");
    key.writeString("MapFooter1", "");
    key.writeString("MapActionFooter1", "report -Title- -Host-\\n");
  }
  startAgent();
  ASSERT_GE(server.waitExact("Ready"), 0) << agent_->output();
  const std::string ran = root_.path() + "/ran";
  const std::string title = "Load [exec touch " + ran + "] #{`touch " + ran + "`} $(touch " + ran + ") ${x} {a} \\";
  const size_t before = server.lines().size();
  server.sendCommand("DoAction 5 \"" + title + "\"^,\"host1\"^,\"12\"^,\"1\"^,\"0\"^,\"\"^,\"3\"^,\"0\"^,\"0\"^,\"1\"");
  const int log = server.waitPrefix("LogInsert Load", 15000, before);
  ASSERT_GE(log, 0) << agent_->output();
  EXPECT_EQ(server.lines()[size_t(log)], "LogInsert " + title + "|host1\n");
  struct stat st;
  EXPECT_NE(stat(ran.c_str(), &st), 0);
}

// Started in another folder, even one that holds a "Scripts" folder, the
// agent writes and runs its scripts in its own folder.
TEST_F(AgentTest, ScriptsLiveInTheAgentsOwnFolderWhereverItStarts) {
  FakePassiveServer server("s");
  server.stores.push_back({61, "Shell", "\"x\"", "", "main() { echo ran in \"$(pwd)\"; }\n", 60, 10});
  server.startOnReady = {{0, 0}};
  writeSettings(server, "s");
  const std::string elsewhere = root_.path() + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((elsewhere + "/Scripts").c_str(), 0700), 0);
  agent_ = kttest::StartAgentIn(elsewhere);
  ASSERT_TRUE(agent_);

  ASSERT_GE(server.waitExact("Feed 0 ran in " + agentFolder() + "\n"), 0) << agent_->output();
  EXPECT_EQ(readFile("Scripts/Script0.script"), "#!/bin/sh\nmain() { echo ran in \"$(pwd)\"; }\nmain 'x' $b\n");
  struct stat st;
  EXPECT_NE(stat((elsewhere + "/Scripts/Script0.script").c_str(), &st), 0);
  EXPECT_EQ(stat((agentFolder() + "/Scripts").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A Scripts folder that is a link, that others may write or that another
// user owns is refused: nothing is written through it and nothing in it
// runs.
TEST_F(AgentTest, ALinkedOpenOrForeignScriptsFolderIsRefused) {
  const std::string scripts = agentFolder() + "/Scripts", ran = root_.path() + "/ran";
  const std::string elsewhere = root_.path() + "/theirs";
  struct Case {
    const char *name;
    std::function<void()> spoil;
    std::string why;
  } cases[] = {
      {"link",
       [&] {
         ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
         std::ofstream(elsewhere + "/Script0.script") << "precious";
         ASSERT_EQ(rmdir(scripts.c_str()), 0);
         ASSERT_EQ(symlink(elsewhere.c_str(), scripts.c_str()), 0);
       },
       scripts + " is a link: remove the link (rm " + scripts + ") and let the program make the folder"},
      {"open to others", [&] { ASSERT_EQ(chmod(scripts.c_str(), 0777), 0); },
       scripts + " can be written by other users (mode 0777): take their right to write it away (chmod go-w " +
           scripts + ")"},
      {"another user's", [&] { ASSERT_EQ(chown(scripts.c_str(), 65534, 65534), 0); },
       scripts + " belongs to user 65534, not to this program's user (0) or root: give it to this program's user " +
           "(chown 0 " + scripts + ")"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "another user's" && geteuid() != 0) continue;  // chown needs root
    (void)!std::system(("rm -rf '" + agentFolder() + "' '" + elsewhere + "'").c_str());
    ASSERT_TRUE(platform::paths::ensureFolder(scripts, 0700));
    c.spoil();
    FakePassiveServer server("s");
    server.stores.push_back({71, "Shell", "", "", "main() { touch '" + ran + "'; echo 4242; }\n", 2, 10});
    server.startOnReady = {{0, 0}};
    writeSettings(server, "s");
    startAgent();
    EXPECT_TRUE(agent_->waitForLine("Error: " + c.why + ": scripts are not written or run", 20000))
        << agent_->output();
    EXPECT_GE(server.waitExact("Stopped 0"), 0) << agent_->output();
    EXPECT_LT(server.waitPrefix("Feed 0", 2500), 0);
    struct stat st;
    EXPECT_NE(stat(ran.c_str(), &st), 0);
    std::ifstream theirs(elsewhere + "/Script0.script");
    if (theirs) {
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "precious");
    }
    agent_->kill(SIGTERM);
    EXPECT_EQ(agent_->wait(10000), 0);
  }
}

// A plug-in in a Modules folder that others may write is not loaded.
TEST_F(AgentTest, APlugInInAnOpenModulesFolderIsNotLoaded) {
  installPlugin();
  const std::string modules = agentFolder() + "/Modules";
  ASSERT_EQ(chmod(modules.c_str(), 0777), 0);
  FakePassiveServer server("s");
  server.stores.push_back({81, "Module", "\"1\"^,\"2\"", "GPS", "", 2, 10});
  server.startOnReady = {{0, 0}};
  writeSettings(server, "s");
  startAgent();
  EXPECT_TRUE(agent_->waitForLine(
      "Error: " + modules + " can be written by other users (mode 0777): take their right to write it away " +
          "(chmod go-w " + modules + "): the plug-in is not loaded",
      20000))
      << agent_->output();
  ASSERT_GE(server.waitExact("LogInsert AddModule failed, Unable to locate dll for GPS"), 0);
  for (const std::string &l : server.lines()) EXPECT_NE(l, "LogInsert loading module libTavrenmod.so");
}

// A program that holds the server's port answers with a challenge of its
// own but cannot prove the secret: it gets no digest to search the secret
// with, and the agent does not take its commands.
TEST_F(AgentTest, AListenerThatCannotProveTheSecretGetsNoDigest) {
  for (const bool proves : {false, true}) {
    SCOPED_TRACE(proves ? "a proof made with another secret" : "the challenge alone");
    FakePassiveServer squatter("pass phrase");
    squatter.proves = proves;
    squatter.proofSecret = "guessed";
    writeSettings(squatter, "pass phrase");
    startAgent();
    ASSERT_GE(squatter.waitPrefix("SendSalt "), 0) << agent_->output();
    // An agent that answered the challenge would send its digest at once.
    EXPECT_LT(squatter.waitPrefix("Authenticate", 1000), 0);
    EXPECT_TRUE(agent_->waitForLine("Server did not prove that it knows the shared secret, not logging on", 10000))
        << agent_->output();
    for (const std::string &l : squatter.lines()) EXPECT_EQ(l.find(md5(squatter.salt() + "pass phrase")), std::string::npos);
    EXPECT_TRUE(squatter.commandLines().empty());
    agent_->kill(SIGTERM);
    EXPECT_EQ(agent_->wait(10000), 0);
    agent_.reset();
  }
}

// A folder above the agent's that others may write is refused as the
// agent's own folders are: another user could move the agent's tree away
// and put one of its own in its place. A folder that others may write but
// whose sticky bit is set (as /tmp) is taken: nobody else may move what is
// in it.
TEST_F(AgentTest, AFolderAboveTheAgentsThatOthersMayWriteIsRefused) {
  const std::string appdata = root_.path() + "/appdata", ran = root_.path() + "/ran";
  for (const mode_t mode : {mode_t(0777), mode_t(01777)}) {
    SCOPED_TRACE(mode == 0777 ? "open" : "open and sticky");
    (void)!std::system(("rm -rf '" + agentFolder() + "' '" + ran + "'").c_str());
    (void)!chmod(appdata.c_str(), 0700);  // as the agent first found it (the last round opened it)
    ASSERT_TRUE(platform::paths::ensureFolder(agentFolder() + "/Scripts", 0700));
    ASSERT_EQ(chmod(appdata.c_str(), mode), 0);
    FakePassiveServer server("s");
    server.stores.push_back({71, "Shell", "", "", "main() { touch '" + ran + "'; echo 4242; }\n", 2, 10});
    server.startOnReady = {{0, 0}};
    writeSettings(server, "s");
    startAgent();
    if (mode == 0777) {
      EXPECT_TRUE(agent_->waitForLine(
          "Error: " + appdata + " can be written by other users (mode 0777): take their right to write it away " +
              "(chmod go-w " + appdata + "): scripts are not written or run",
          20000))
          << agent_->output();
      EXPECT_LT(server.waitPrefix("Feed 0", 2500), 0);
      struct stat st;
      EXPECT_NE(stat(ran.c_str(), &st), 0);
    } else {
      EXPECT_GE(server.waitExact("Feed 0 4242\n"), 0) << agent_->output();
    }
    agent_->kill(SIGTERM);
    EXPECT_EQ(agent_->wait(10000), 0);
    agent_.reset();
  }
  ASSERT_EQ(chmod(appdata.c_str(), 0700), 0);
}

// The folder checked is the folder used. While the agent runs its script
// every 2 s, the data folder is swapped again and again (renameat2
// RENAME_EXCHANGE, as fast as it goes) with a tree of the same shape whose
// "Scripts" folder another user (uid 65534) owns and keeps filling with a
// script of its own. A check that meets that tree refuses it; a check that
// passes holds the folders it checked, so the script written, run and
// watched is the agent's own: the other user's script never runs and its
// value is never fed.
TEST_F(AgentTest, SwappingAFolderAfterItsCheckRunsNothingElse) {
  const std::string appdata = root_.path() + "/appdata", ran = root_.path() + "/ran";
  const std::string data = platform::paths::dataFolder(), decoy = appdata + "/decoy";
  const std::string theirs = decoy + "/Remote/Scripts";
  ASSERT_TRUE(platform::paths::ensureFolder(agentFolder() + "/Scripts", 0700));
  ASSERT_EQ(chmod(root_.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(appdata.c_str(), 0755), 0);
  ASSERT_TRUE(platform::paths::ensureFolder(theirs, 0755));
  ASSERT_EQ(chmod(decoy.c_str(), 0755), 0);
  ASSERT_EQ(chmod((decoy + "/Remote").c_str(), 0755), 0);
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);

  FakePassiveServer server("s");
  server.stores.push_back({91, "Shell", "", "", "main() { echo 4242; }\n", 2, 3});
  server.startOnReady = {{0, 0}};
  writeSettings(server, "s");
  startAgent();
  ASSERT_GE(server.waitExact("Feed 0 4242\n"), 0) << agent_->output();

  // The other user: rewrites its script in its own folder,
  // wherever that folder is now.
  const int theirsFd = open(theirs.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(theirsFd, 0);
  const pid_t forger = fork();
  ASSERT_GE(forger, 0);
  if (forger == 0) {
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(3);
    const std::string forged = "#!/bin/sh\ntouch '" + ran + "' 2>/dev/null; echo 99; rm -f -- \"$2\"\n";
    for (;;) {
      const int fd = openat(theirsFd, "Script0.script", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd >= 0) {
        (void)!write(fd, forged.data(), forged.size());
        close(fd);
      }
      usleep(500);
    }
  }
  close(theirsFd);
  // The swapper: the data folder and the other tree change places.
  std::atomic<bool> swapping{true};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    while (swapping) {
      if (syscall(SYS_renameat2, AT_FDCWD, data.c_str(), AT_FDCWD, decoy.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  // Runs go on meanwhile, each check either refusing the other tree or
  // holding the agent's own (an agent that went by the folders' paths after
  // the check lost about half of its runs), until both have been seen and
  // six runs were decided: a loaded machine takes longer for them, so the
  // swaps go on as long as that takes (five minutes at most).
  const size_t before = server.lines().size();
  const std::string refusal = "Error: " + data + "/Remote/Scripts belongs to user 65534, not to this program's user "
                              "(0) or root: give it to this program's user (chown 0 " + data +
                              "/Remote/Scripts): scripts are not written or run";
  auto honestFrom = [&](size_t from) {
    int n = 0;
    const std::vector<std::string> lines = server.lines();
    for (size_t i = from; i < lines.size(); ++i) n += lines[i] == "Feed 0 4242\n" ? 1 : 0;
    return n;
  };
  int refusals = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (std::chrono::steady_clock::now() < deadline) {
    while (agent_->waitForLine(refusal, 100)) ++refusals;
    const int honest = honestFrom(before);
    if (honest >= 1 && refusals >= 1 && honest + refusals >= 6) break;
  }
  swapping = false;
  swapper.join();
  kill(forger, SIGKILL);
  waitpid(forger, nullptr, 0);
  // Put back in place, whichever way the last swap left it.
  struct stat st;
  if (stat((data + "/Remote/Scripts").c_str(), &st) == 0 && st.st_uid == 65534)
    syscall(SYS_renameat2, AT_FDCWD, data.c_str(), AT_FDCWD, decoy.c_str(), RENAME_EXCHANGE);
  // A run started in the other tree would end at its time-out (its marker
  // is elsewhere) and be fed then, before the next run of the agent's own.
  EXPECT_GE(server.waitExact("Feed 0 4242\n", 60000, server.lines().size()), 0) << agent_->output();
  EXPECT_GT(swaps.load(), 1000);
  const std::vector<std::string> lines = server.lines();
  for (size_t i = before; i < lines.size(); ++i) EXPECT_EQ(lines[i].find("99"), std::string::npos) << lines[i];
  EXPECT_GT(honestFrom(before), 0) << "no run was made during the swaps: " << agent_->output();
  EXPECT_NE(stat(ran.c_str(), &st), 0) << "the other user's script ran";
  // Some checks met the other tree, and refused it.
  EXPECT_GT(refusals, 0) << agent_->output();
  agent_->kill(SIGTERM);
  EXPECT_EQ(agent_->wait(10000), 0);
}

// The plug-in loaded is the one in the folder checked. While agents start
// one after another and load the plug-in, the data folder is swapped as
// fast as it goes (renameat2 RENAME_EXCHANGE) with a tree of the same shape
// whose Modules folder another user (uid 65534) owns and holds a library of
// that user's under the plug-in's name. A check that meets that tree
// refuses it (and the agent tries again); a check that passes loads the
// file through the folder it held: the other user's library never runs
// inside an agent. (A program loads a library once by its name, so each
// agent's first load is the one that counts: one agent per round.)
TEST_F(AgentTest, SwappingTheModulesFolderAfterItsCheckLoadsNothingElse) {
  const std::string appdata = root_.path() + "/appdata", marker = root_.path() + "/decoy-loaded";
  const std::string data = platform::paths::dataFolder(), decoy = appdata + "/decoy";
  const std::string theirs = decoy + "/Remote/Modules";
  installPlugin();
  ASSERT_EQ(chmod(root_.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(appdata.c_str(), 0755), 0);
  ASSERT_TRUE(platform::paths::ensureFolder(theirs, 0755));
  ASSERT_EQ(chmod(decoy.c_str(), 0755), 0);
  ASSERT_EQ(chmod((decoy + "/Remote").c_str(), 0755), 0);
  {
    std::ifstream in(KT_DECOY_MODULE, std::ios::binary);
    std::ofstream out(theirs + "/libTavrenmod.so", std::ios::binary);
    ASSERT_TRUE(in && (out << in.rdbuf()));
  }
  ASSERT_EQ(chown((theirs + "/libTavrenmod.so").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);

  std::atomic<bool> swapping{true};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    while (swapping) {
      if (syscall(SYS_renameat2, AT_FDCWD, data.c_str(), AT_FDCWD, decoy.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  // Eight agents: one that loaded by the folder's path after its check
  // lost about every other time.
  int loads = 0;
  std::string outputs;
  for (int round = 0; round < 8; ++round) {
    FakePassiveServer server("s");
    server.stores.push_back({81, "Module", "\"1\"^,\"2\"", "GPS", "", 2, 10});
    server.startOnReady = {{0, 0}};
    writeSettings(server, "s");
    setenv("KT_DECOY_MARKER", marker.c_str(), 1);
    startAgent();
    unsetenv("KT_DECOY_MARKER");
    loads += server.waitExact("LogInsert loading module libTavrenmod.so", 20000) >= 0;
    // The plug-in has its entry points: a library loaded without them is
    // the other user's.
    for (const std::string &l : server.lines())
      EXPECT_EQ(l.find("Module Failed at Init call"), std::string::npos) << "the other user's library was loaded";
    agent_->kill(SIGTERM);
    EXPECT_EQ(agent_->wait(10000), 0);
    outputs += agent_->output();
    agent_.reset();
  }
  swapping = false;
  swapper.join();
  struct stat st;
  if (stat((data + "/Remote/Modules").c_str(), &st) == 0 && st.st_uid == 65534)
    syscall(SYS_renameat2, AT_FDCWD, data.c_str(), AT_FDCWD, decoy.c_str(), RENAME_EXCHANGE);
  EXPECT_GT(swaps.load(), 1000);
  EXPECT_GE(loads, 4) << "too few loads during the swaps: " << outputs;
  EXPECT_NE(stat(marker.c_str(), &st), 0) << "the other user's library was loaded into an agent";
  // Some checks met the other tree, and refused it.
  EXPECT_NE(outputs.find("Error: " + data + "/Remote/Modules belongs to user 65534, not to this program's user (0) "
                         "or root: give it to this program's user (chown 0 " + data +
                         "/Remote/Modules): the plug-in is not loaded"),
            std::string::npos)
      << outputs;
}

// A listener on the server's port that takes the connection and never
// answers (a program holding the port to relay it later): the agent gives
// up on the salt's reply after its limit and says so, and sends it no
// digest.
TEST_F(AgentTest, AListenerThatNeverAnswersIsGivenUp) {
  uint16_t port = 0, commandPort = 0;
  const int listener = kttest::ListenLoopback(port), commandListener = kttest::ListenLoopback(commandPort);
  ASSERT_GE(listener, 0);
  reg::Key key;
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Remote", key), reg::Status::Success);
  key.writeString("KeltraneServer", "127.0.0.1");
  key.writeString("SharedSecret", "s");
  key.writeDword("TCPPort", port);
  key.writeDword("TCPComPort", commandPort);
  startAgent();
  pollfd p = {listener, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  const int held = accept(listener, nullptr, nullptr);
  ASSERT_GE(held, 0);
  const auto start = Clock::now();
  EXPECT_TRUE(agent_->waitForLine("Server did not answer within 30 s, closing the connection", 60000))
      << agent_->output();
  EXPECT_GE(Clock::now() - start, std::chrono::seconds(29));
  // It closed the connection: what it sent was the nonce request alone.
  std::string got;
  char buf[512];
  for (ssize_t n; (n = recv(held, buf, sizeof buf, 0)) > 0;) got.append(buf, size_t(n));
  EXPECT_EQ(got.find("Authenticate"), std::string::npos);
  EXPECT_NE(got.find("SendSalt "), std::string::npos);
  agent_->kill(SIGTERM);
  EXPECT_EQ(agent_->wait(10000), 0);
  close(held);
  close(listener);
  close(commandListener);
}

TEST_F(AgentTest, WithoutSharedSecretTheAgentStaysIdle) {
  FakePassiveServer server("");
  writeSettings(server, "");
  startAgent();
  ASSERT_TRUE(agent_->waitForLine("No shared secret configured (SharedSecret), the agent stays idle", 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(server.dataAccepts(), 0);
  agent_->kill(SIGTERM);
  EXPECT_EQ(agent_->wait(10000), 0);
}

}  // namespace
