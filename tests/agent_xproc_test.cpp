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
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/md5.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "tests/eventually.h"
#include "tests/test_root.h"

namespace {

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;
namespace reg = platform::registry;

const char *const kListModules =
    "ListModules gps{Com Port[COM1:,COM2:,COM3:,COM4:,COM5:,COM6:,COM7:,COM8:]:COM7:^,Speed[4800,9600,19200,38400,"
    "57600,115200]:57600^,Number Bits [6,7,8]:8^,Parity[NO PARITY,ODD PARITY,EVEN PARITY,MARK PARITY,SPACE "
    "PARITY]:NO PARITY^,Stop Bits[ONE STOP BIT,ONE 5STOP BITS,TWO STOP BITS]:ONE STOP BIT^,NMEA0183 Sentence to "
    "Use[RMC,GGA,Demo]:RMC},mod1{Param1[1,2,3]^,Param2[]:test},mod2{Test[]:}";

std::string md5(const std::string &s) { return cMD5::Hex(s); }

int listenLoopback() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
  listen(fd, 8);
  return fd;
}

uint16_t portOf(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
  return ntohs(sa.sin_port);
}

void sendAll(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += size_t(n);
  }
}

// The aquirer app's passive listeners, scripted: one agent at a time, every
// line it receives kept in order.
class FakePassiveServer {
 public:
  struct Store {
    int aquirerId = 0;
    std::string language, args, moduleName, script;
    int refresh = 2, timeout = 10;
  };
  struct Action {
    std::string language, script;
  };

  explicit FakePassiveServer(std::string secret) : secret_(std::move(secret)) {
    data_ = listenLoopback();
    command_ = listenLoopback();
    thread_ = std::thread([this] { serve(); });
  }
  ~FakePassiveServer() {
    quit_ = true;
    thread_.join();
    closeClient();
    close(data_);
    close(command_);
  }
  uint16_t dataPort() const { return portOf(data_); }
  uint16_t commandPort() const { return portOf(command_); }

  std::vector<Store> stores;
  std::map<int, Action> actions;
  std::vector<std::pair<int, int>> startOnReady;  // store, mode
  std::atomic<bool> mute{false};  // close every new data connection unanswered

  // Waits for a line (after `from`) that `match` accepts; its index, or -1.
  int waitLine(const std::function<bool(const std::string &)> &match, int ms = 15000, size_t from = 0) {
    std::unique_lock<std::mutex> lock(lock_);
    int found = -1;
    cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      for (size_t i = from; i < lines_.size(); ++i)
        if (match(lines_[i])) return (found = int(i)) >= 0;
      return false;
    });
    return found;
  }
  int waitExact(const std::string &line, int ms = 15000, size_t from = 0) {
    return waitLine([&](const std::string &l) { return l == line; }, ms, from);
  }
  int waitPrefix(const std::string &prefix, int ms = 15000, size_t from = 0) {
    return waitLine([&](const std::string &l) { return l.rfind(prefix, 0) == 0; }, ms, from);
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(lock_);
    return lines_;
  }
  Clock::time_point timeOf(int index) {
    std::lock_guard<std::mutex> lock(lock_);
    return times_[size_t(index)];
  }
  std::string salt() {
    std::lock_guard<std::mutex> lock(lock_);
    return salt_;
  }
  int dataAccepts() const { return accepts_; }

  void sendCommand(const std::string &text) {
    std::lock_guard<std::mutex> lock(sendLock_);
    if (commandConn_ >= 0) sendAll(commandConn_, text + "\r\n" + "\0"s);
  }
  // The server ends the agent's connections.
  void dropClient() { dropRequested_ = true; }

 private:
  void closeClient() {
    std::lock_guard<std::mutex> lock(sendLock_);
    if (dataConn_ >= 0) close(dataConn_);
    if (commandConn_ >= 0) close(commandConn_);
    dataConn_ = commandConn_ = -1;
    carry_.clear();
    authenticated_ = false;
    fileDigest_.clear();
  }

  void serve() {
    while (!quit_) {
      if (dropRequested_.exchange(false)) closeClient();
      pollfd p[3] = {{data_, POLLIN, 0}, {command_, POLLIN, 0}, {dataConn_, POLLIN, 0}};
      if (poll(p, 3, 50) <= 0) continue;
      if (p[0].revents & POLLIN) {
        int fd = accept4(data_, nullptr, nullptr, SOCK_CLOEXEC);
        ++accepts_;
        if (mute) {
          close(fd);
        } else {
          closeClient();
          dataConn_ = fd;
          char s[65];
          for (int i = 0; i < 64; ++i) s[i] = char(32 + std::rand() % 64);
          s[64] = 0;
          std::lock_guard<std::mutex> lock(lock_);
          salt_ = md5(s);
        }
      }
      if (p[1].revents & POLLIN) {
        int fd = accept4(command_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard<std::mutex> lock(sendLock_);
        if (dataConn_ < 0) {
          close(fd);
        } else {
          if (commandConn_ >= 0) close(commandConn_);
          commandConn_ = fd;
        }
      }
      if (dataConn_ >= 0 && (p[2].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[4096];
        ssize_t n = recv(dataConn_, buf, sizeof buf, 0);
        if (n <= 0) {
          closeClient();
          continue;
        }
        carry_.append(buf, size_t(n));
        for (size_t end; (end = carry_.find("\n\0"s)) != std::string::npos;) {
          std::string line = carry_.substr(0, end + 1);
          carry_.erase(0, end + 2);
          handle(line.size() >= 2 ? line.substr(0, line.size() - 2) : line);
        }
      }
    }
  }

  void reply(const std::string &bytes) { sendAll(dataConn_, bytes); }
  void replyValue(const std::string &text) { reply(text + "\0"s + "\r\n\0"s); }
  void replyError() { reply("<<Error>>\r\n\0"s); }

  const Store *store(const std::string &arg) {
    int id = std::atoi(arg.c_str());
    return id >= 0 && size_t(id) < stores.size() ? &stores[size_t(id)] : nullptr;
  }

  void handle(const std::string &line) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      lines_.push_back(line);
      times_.push_back(Clock::now());
    }
    cv_.notify_all();
    auto word = [&](const char *w) { return line.rfind(w, 0) == 0; };
    size_t blank = line.find(' ');
    std::string arg = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (word("SendSalt")) {
      reply(salt() + "\r\n\0"s);
    } else if (word("Authenticate")) {
      if (arg.size() == 32 && strcasecmp(arg.c_str(), md5(salt() + secret_).c_str()) == 0) {
        authenticated_ = true;
        reply("OK\r\n\0"s);
      } else {
        replyError();
        closeClient();
      }
    } else if (!authenticated_) {
      return;
    } else if (word("Ready")) {
      for (auto [s, mode] : startOnReady) sendCommand("Start " + std::to_string(s) + " " + std::to_string(mode));
    } else if (word("SendLang")) {
      const Store *s = store(arg);
      s ? replyValue(s->language) : replyError();
    } else if (word("SendID")) {
      const Store *s = store(arg);
      s ? reply(std::to_string(s->aquirerId) + "\r\n\0"s) : replyError();
    } else if (word("SendArgs")) {
      const Store *s = store(arg);
      s ? replyValue(s->args) : replyError();
    } else if (word("SendModuleName")) {
      const Store *s = store(arg);
      s ? replyValue(s->moduleName) : replyError();
    } else if (word("SendScript")) {
      const Store *s = store(arg);
      if (!s) return replyError();
      fileDigest_ = md5(s->script);
      reply(s->script + "\x01\r\n\0"s);
    } else if (word("SendMD5")) {
      if (fileDigest_.empty()) return replyError();
      replyValue(md5(fileDigest_ + " " + salt() + " " + secret_));
    } else if (word("SendRefreshRate")) {
      const Store *s = store(arg);
      s ? replyValue(std::to_string(s->refresh)) : replyError();
    } else if (word("SendTimeout")) {
      const Store *s = store(arg);
      s ? replyValue(std::to_string(s->timeout)) : replyError();
    } else if (word("SendActionLang")) {
      auto it = actions.find(std::atoi(arg.c_str()));
      it != actions.end() ? replyValue(it->second.language) : replyError();
    } else if (word("SendActionScript")) {
      auto it = actions.find(std::atoi(arg.c_str()));
      if (it == actions.end()) return replyError();
      fileDigest_ = md5(it->second.script);
      reply(it->second.script + "\x01\r\n\0"s);
    }
  }

  std::string secret_;
  int data_ = -1, command_ = -1;
  int dataConn_ = -1, commandConn_ = -1;
  std::string carry_;
  bool authenticated_ = false;
  std::string fileDigest_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> dropRequested_{false};
  std::atomic<int> accepts_{0};
  std::thread thread_;
  std::mutex lock_;
  std::mutex sendLock_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
  std::vector<Clock::time_point> times_;
  std::string salt_;
};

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

  std::string readFile(const std::string &path) {
    std::ifstream in(root_.path() + "/" + path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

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
  EXPECT_EQ(lines[1], "SendSalt");
  EXPECT_EQ(lines[2], "Authenticate " + md5(server.salt() + "pass phrase"));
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
  EXPECT_NE(stat((root_.path() + "/pwned").c_str(), &st), 0);
  EXPECT_NE(stat((root_.path() + "/Scripts/pwned2").c_str(), &st), 0);
  EXPECT_NE(stat((root_.path() + "/pwned2").c_str(), &st), 0);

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

  // A script error reaches the server with the output written before it,
  // its line counted in the script file (the header is line 1).
  int error = server.waitPrefix("Feed 1 half\nScripts/Script1.script(4) JScript runtime error: ReferenceError: ");
  ASSERT_GE(error, 0) << agent_->output();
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
  int failure = server.waitExact("Failure 1 (Script Timeout exceeded, sent BREAK) \"started\n\"", 15000);
  ASSERT_GE(failure, 0) << agent_->output();
  EXPECT_EQ(server.lines()[size_t(failure) - 1],
            "LogInsert: Script processes killed, timeout of 1 seconds exceeded, AquirerID: 22, output: started\n.");
  // Killed one second after its time-out, not a thousand.
  auto after = server.timeOf(failure) - server.timeOf(setupDone);
  EXPECT_GE(after, std::chrono::milliseconds(1900));
  EXPECT_LT(after, std::chrono::milliseconds(6000));
  pid_t pid = 0;
  std::ifstream(root_.path() + "/endless.pid") >> pid;
  ASSERT_GT(pid, 0);
  // Gone, or a zombie its parent has not reaped yet.
  EXPECT_TRUE(kttest::eventually([pid] {
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
    size_t paren = stat.rfind(')');
    return stat.empty() || (paren != std::string::npos && stat.compare(paren + 2, 1, "Z") == 0);
  }, 5000, 50));
  struct stat st;
  EXPECT_NE(stat((root_.path() + "/Scripts/Script1.active").c_str(), &st), 0);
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
  int acceptsBefore = server.dataAccepts();
  server.dropClient();
  std::this_thread::sleep_for(std::chrono::milliseconds(6000));
  int attempts = server.dataAccepts() - acceptsBefore;
  EXPECT_GE(attempts, 2);
  EXPECT_LE(attempts, 4);  // one attempt per 2 s at most
  EXPECT_TRUE(agent_->waitForLine("Server did not send Salt, is this IP in the Access List?", 2000));

  // Back again: a fresh log-on, and the targets are set up anew.
  size_t before = server.lines().size();
  server.mute = false;
  ASSERT_GE(server.waitExact("Ready", 10000, before), 0);
  ASSERT_GE(server.waitExact("SendTimeout 0", 10000, before), 0);
}

TEST_F(AgentTest, ModuleValuesAreFedAndFailingModulesBackOff) {
  // The test plug-in is found by the loader's search path only.
  setenv("LD_LIBRARY_PATH", (std::string(KT_BIN_DIR) + "/../testmod").c_str(), 1);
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
