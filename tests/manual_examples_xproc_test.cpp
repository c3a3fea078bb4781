// The manual's scripts run as printed: every JScript example of the script
// objects' page is taken from the page itself and run by ktscript against
// servers on loopback (a mail catcher, a greeting TCP server), and the
// actions page's command that names another home folder runs in a shell.
// (The agent's command map entry is typed into RemoteConfig by
// manual_remote_xproc_test.cpp.)
#include <gtest/gtest.h>

#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/targets.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "testobjects/loopback_servers.h"
#include "tests/test_root.h"

namespace {

std::string readPage(const std::string &name) {
  std::ifstream in(std::string(KT_SOURCE_DIR) + "/manual/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The page's fenced ```js blocks, in order.
std::vector<std::string> scriptBlocks(const std::string &page) {
  std::vector<std::string> blocks;
  const std::string open = "```js\n", close = "\n```";
  for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
    at += open.size();
    const size_t end = page.find(close, at);
    if (end == std::string::npos) break;
    blocks.push_back(page.substr(at, end - at + 1));
    at = end + close.size();
  }
  return blocks;
}

struct ScriptRun {
  int code;
  std::string output;
};

ScriptRun runScript(const kttest::TestRoot &root, const std::string &text, int n) {
  const std::string file = root.path() + "/example" + std::to_string(n) + ".js";
  std::ofstream(file, std::ios::binary) << text;
  kttest::Child run("/bin/sh", {"-c", "exec \"$0\" \"$1\" 2>&1", kttest::binPath("ktscript"), file});
  const int code = run.wait(30000);
  return {code, run.output()};
}

// `text` with the first "port = <digits>" given `port`; empty when the
// example names no port.
std::string withPort(const std::string &text, uint16_t port) {
  static const std::regex named(R"(port = \d+)");
  std::smatch m;
  if (!std::regex_search(text, m, named)) return {};
  return text.substr(0, size_t(m.position(0))) + "port = " + std::to_string(port) +
         text.substr(size_t(m.position(0) + m.length(0)));
}

// A port on loopback that nobody listens on: bound, then closed.
uint16_t closedPort() {
  uint16_t port = 0;
  { kttest::LoopbackTcpServer gone(nullptr); port = gone.port(); }
  return port;
}

TEST(ManualExamples, EveryScriptObjectExampleRunsAndPrintsWhatThePageSays) {
  // A fresh root and no registration step, as the page says: the first
  // example that creates an object registers them.
  kttest::TestRoot root;
  kttest::LoopbackTcpServer greeter([](int fd) { kttest::LoopbackTcpServer::sendAll(fd, "hello from the test\r\n"); });
  kttest::SmtpRecorder smtp;

  const std::vector<std::string> blocks = scriptBlocks(readPage("script-objects.md"));
  // One expectation for each example, found by what the example calls; an
  // example without one fails, so a new example gets its check.
  struct Expectation {
    const char *calls;
    std::string pattern;  // the whole output
    uint16_t port = 0;    // put in for "port = <n>"
    bool seen = false;
  } expected[] = {
      {"DiskInfo", R"(free on /: \d+ MB\n)"},
      {"GetDrives", R"(([^\n]*\n)*/ (FIXED|REMOTE|RAMDISK|REMOVABLE|CDROM|UNKNOWN)\n([^\n]*\n)*)"},
      {"TargetFunction(host, port)", "127\\.0\\.0\\.1:" + std::to_string(greeter.port()) + " gives 0\n",
       greeter.port()},
      {"tcp.Recv", "greeting: hello from the test\r\n\n", greeter.port()},
      {"Quorvix.Mailer", "mailed ops@example.org\n", smtp.port()},
      {"DoPing", R"(reply from 127\.0\.0\.1 in \d+ ms\n|not sent: 3\n)"},
      {"DoResolve", R"((A: [^\n]*|Error: [^\n]+)\n)"},
      {"ProcessCount", R"(ktscript runs [1-9]\d* time\(s\)\n)"},
      {"RunStatus", R"(ssh: (Stopped|Start Pending|Stop Pending|Running|Continue Pending|Pause Pending|Paused|no such service here \(1\))\n)"},
      {"Reboot", "2 Error: Another computer cannot be rebooted from here ErrorNo: 0x8004100c\n"},
  };
  ASSERT_GE(blocks.size(), std::size(expected));
  int n = 0;
  for (const std::string &block : blocks) {
    Expectation *e = nullptr;
    for (Expectation &candidate : expected)
      if (block.find(candidate.calls) != std::string::npos && e == nullptr) e = &candidate;
    ASSERT_NE(e, nullptr) << "an example the test does not know:\n" << block;
    e->seen = true;
    std::string text = block;
    if (e->port != 0) {
      text = withPort(block, e->port);
      ASSERT_FALSE(text.empty()) << "the example names no port:\n" << block;
    }
    const ScriptRun run = runScript(root, text, ++n);
    EXPECT_EQ(run.code, 0) << block << run.output;
    EXPECT_TRUE(std::regex_match(run.output, std::regex(e->pattern))) << block << "printed:\n" << run.output;
  }
  for (const Expectation &e : expected) EXPECT_TRUE(e.seen) << "no example calls " << e.calls;

  // The mail went out as the example says.
  const std::string mail = smtp.transcript();
  EXPECT_NE(mail.find("MAIL FROM:<keltrane@example.org>\r\n"), std::string::npos) << mail;
  EXPECT_NE(mail.find("RCPT TO:<ops@example.org>\r\n"), std::string::npos) << mail;
  EXPECT_NE(mail.find("Subject: Disk space on db-server is Critical\r\n"), std::string::npos) << mail;
  EXPECT_NE(mail.find("went from OK to Critical (failed sample 1)."), std::string::npos) << mail;

  // The port check on a port nobody listens on gives the refusal's code, and
  // the mail action says why it sent nothing.
  for (const std::string &block : blocks) {
    if (block.find("TargetFunction(host, port)") != std::string::npos) {
      const uint16_t closed = closedPort();
      const ScriptRun run = runScript(root, withPort(block, closed), ++n);
      EXPECT_EQ(run.output, "127.0.0.1:" + std::to_string(closed) + " gives 11\n");
    } else if (block.find("Quorvix.Mailer") != std::string::npos) {
      const uint16_t closed = closedPort();
      const ScriptRun run = runScript(root, withPort(block, closed), ++n);
      EXPECT_EQ(run.output, "no mail server at 127.0.0.1:" + std::to_string(closed) +
                                ": 10061 Connection refused\n")
          << run.output;
    }
  }
}

// Whether this process may send ICMP echo requests (a ping socket or, as
// root, a raw one): PING.js says 0 for 127.0.0.1 then, 1 otherwise.
bool canPing() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// The First Run Wizard's New Workspace wizard tests each host with the
// shipped PING.js, as its scan's check does (CTargets::TestScriptPass): on a
// fresh root, with nothing registered by hand, the script's test object is
// made and 127.0.0.1 answers.
TEST(ManualExamples, TheNewWorkspaceWizardsDefaultHostTestRunsOnAFreshRoot) {
  kttest::TestRoot root;
  ASSERT_NE(readPage("first-run.md").find("shipped `ScriptsTargets/JScript/PING.js`, works on a fresh root"),
            std::string::npos);
  std::string file = kttest::binPath("ScriptsTargets/JScript/PING.js");
  char language[] = "JScript", host[] = "127.0.0.1";
  char text[1024] = {};
  AllSampleValueStruct value{};
  ASSERT_EQ(CTargets::TestScriptPass(file.data(), language, text, host, value), 0) << text;
  EXPECT_TRUE(value.Kind & 0x80) << text;
  EXPECT_EQ(value.Int64Value, canPing() ? 0 : 1) << text;
}

// The command the actions page gives to name another home folder, run with
// the shell on this root's store (the page's `~/.config/keltrane/user.db` is
// `$KELTRANE_ROOT/config/user.db` here): the programs then read the new
// folder as their home.
TEST(ManualExamples, TheHomeFolderCommandNamesAnotherFolder) {
  kttest::TestRoot root;
  namespace reg = platform::registry;
  {
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", kttest::binPath(""));  // as the programs write it at their first start
  }
  const std::string page = readPage("actions.md");
  const size_t at = page.find("    sqlite3 ~/.config/keltrane/user.db ");
  ASSERT_NE(at, std::string::npos);
  std::string command;
  for (size_t line = at; line < page.size() && page.compare(line, 4, "    ") == 0;) {
    const size_t end = page.find('\n', line);
    command += page.substr(line + 4, end - line - 4) + "\n";
    line = end + 1;
  }
  const std::string folder = root.path() + "/another home/";
  for (const auto &[from, to] : {std::pair<std::string, std::string>{"~/.config/keltrane/user.db",
                                                                     "\"" + platform::paths::userHiveFile() + "\""},
                                 {"/srv/keltrane/", folder}}) {
    const size_t found = command.find(from);
    ASSERT_NE(found, std::string::npos) << from << " is not in the command:\n" << command;
    command.replace(found, from.size(), to);
  }
  kttest::Child run("/bin/sh", {"-c", command});
  ASSERT_EQ(run.wait(20000), 0) << command << run.output();
  reg::Key app;
  ASSERT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
  std::string home;
  ASSERT_EQ(app.readString("HomePath", home, 260), reg::Status::Success);
  EXPECT_EQ(home, folder);
}

}  // namespace
