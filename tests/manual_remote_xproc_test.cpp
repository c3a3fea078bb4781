// The remote agents' page done as it says, on the agent's side: the settings
// typed into the agent's settings editor (RemoteConfig, "Keltrane Remote
// Setup"), the JScript command map entry added under Advanced ("Advanced
// Script Settings") with the page's own Command, Header and footers, then a
// real "Remote /debug" on a fresh root (nothing registered by hand) that runs
// check scripts (the shipped PING.js among them) and an action script
// through ktscript for a passive listener on loopback.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "remote/remote_config.h"
#include "tests/agent_setup.h"
#include "tests/fake_passive_server.h"
#include "tests/qt_app.h"
#include "tests/qt_widgets.h"
#include "tests/test_root.h"

namespace {

std::string readPage(const std::string &name) {
  std::ifstream in(std::string(KT_SOURCE_DIR) + "/manual/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The table row `field` of the remote agents' page: the code in its second
// cell.
std::string commandMapField(const std::string &page, const std::string &field) {
  const std::regex row("\\| " + field + " \\| `([^`]*)`");
  std::smatch m;
  return std::regex_search(page, m, row) ? m[1].str() : std::string();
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

// Types `text` into the named multi-line field after a click into it, as a
// person does.
void typeLines(QWidget &parent, const char *name, const std::string &text) {
  auto *edit = kttest::child<QPlainTextEdit>(parent, name);
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(edit->isEnabled()) << name;
  QTest::mouseClick(edit->viewport(), Qt::LeftButton);
  QTest::keyClicks(edit, QString::fromStdString(text));
  EXPECT_EQ(edit->toPlainText().toStdString(), text) << name;
}

TEST(ManualRemote, TheCommandMapEntryTypedAsThePageSaysRunsCheckAndActionScripts) {
  kttest::qtApp();
  kttest::TestRoot root;
  const std::string page = readPage("remote.md");
  const std::string targetFooter = commandMapField(page, "Target Footer");
  const std::string actionFooter = commandMapField(page, "Action Footer");
  ASSERT_NE(targetFooter, "");
  ASSERT_NE(actionFooter, "");
  ASSERT_NE(page.find("| Header | nothing |"), std::string::npos);
  ASSERT_NE(page.find("name the entry `JScript`"), std::string::npos);

  kttest::FakePassiveServer server("a secret");
  // A check script as the Add wizard's Script-Remote targets send it, with
  // two of its six arguments given.
  server.stores.push_back({31, "JScript", "\"db-server\"^,\"5\"^,\"\"^,\"\"^,\"\"^,\"\"", "",
                           "function TargetFunction(host, count, a3, a4, a5, a6) {\n"
                           "  return parseInt(count, 10) * 2 + (a3 == \"\" ? 0 : 1000);\n}\n",
                           2, 10});
  // The shipped ping check the page names, of 127.0.0.1: its test object is
  // created on the agent's computer with no registration step.
  ASSERT_NE(page.find("`ScriptsTargets/JScript/PING.js` then runs on the agent's computer"), std::string::npos);
  server.stores.push_back({32, "JScript", "\"127.0.0.1\"^,\"2000\"^,\"\"^,\"\"^,\"\"^,\"\"", "",
                           readPage("../examples/ScriptsTargets/JScript/PING.js"), 2, 10});
  server.startOnReady = {{0, 0}, {1, 0}};
  server.actions[7] = {"JScript", readPage("../examples/ScriptsActions/JScript/log_condition.js")};

  // RemoteConfig: the server, the Identifier, the secret, both ports and the
  // time-out typed in; Advanced > Add "JScript" and its fields; OK, OK.
  {
    remote::CRemoteConfigDlg setup;
    setup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&setup));
    EXPECT_EQ(setup.windowTitle(), "Keltrane Remote Setup");
    kttest::typeInto(setup, remote::CRemoteConfigDlg::kServerName, "127.0.0.1");
    kttest::typeInto(setup, remote::CRemoteConfigDlg::kIdentifierName, "agent-5");
    kttest::typeInto(setup, remote::CRemoteConfigDlg::kSecretName, "a secret");
    kttest::typeInto(setup, remote::CRemoteConfigDlg::kDataPortName, QString::number(server.dataPort()));
    kttest::typeInto(setup, remote::CRemoteConfigDlg::kCommandPortName, QString::number(server.commandPort()));
    kttest::typeInto(setup, remote::CRemoteConfigDlg::kTimeoutName, "16");
    bool mapped = false;
    kttest::onModal([&](QWidget *advanced) {
      EXPECT_EQ(advanced->windowTitle(), "Advanced Script Settings");
      kttest::onModal([](QWidget *ask) {
        QTest::keyClicks(ask->findChild<QLineEdit *>(remote::AddScriptDialog::kNameName), "JScript");
        QTest::keyClick(ask, Qt::Key_Return);
      });
      kttest::clickButton(*advanced, remote::Advanced::kAddName);
      typeLines(*advanced, remote::Advanced::kCommandName, kttest::binPath("ktscript"));
      typeLines(*advanced, remote::Advanced::kTargetFooterName, targetFooter);
      typeLines(*advanced, remote::Advanced::kActionFooterName, actionFooter);
      kttest::clickButton(*advanced, remote::Advanced::kOkName);
      mapped = true;
    });
    kttest::clickButton(setup, remote::CRemoteConfigDlg::kAdvancedName);
    EXPECT_TRUE(mapped) << "Advanced opened no window";
    kttest::clickButton(setup, remote::CRemoteConfigDlg::kOkName);
  }

  std::unique_ptr<kttest::Child> agent = kttest::StartAgentIn(root.path());
  ASSERT_NE(agent, nullptr);
  // The check script's value is fed back: its arguments reached it in order.
  ASSERT_GE(server.waitExact("HostIdent agent-5", 30000), 0) << agent->output();
  ASSERT_GE(server.waitExact("Feed 0 10\n", 30000), 0) << agent->output();
  // PING.js ran: 127.0.0.1 answers (1 where this process may not ping).
  EXPECT_GE(server.waitExact(canPing() ? "Feed 1 0\n" : "Feed 1 1\n", 30000), 0) << agent->output();

  // The action script's result is logged, with the alarm's values as sent.
  const size_t before = server.lines().size();
  server.sendCommand("DoAction 7 \"Disk space\"^,\"db-server\"^,\"31\"^,\"1\"^,\"0\"^,\"\"^,\"3\"^,\"0\"^,\"0\"^,\"0\"");
  EXPECT_GE(server.waitExact("LogInsert Disk space on db-server: OK -> Critical (run 3)\n", 30000, before), 0)
      << agent->output();
  agent->kill(SIGTERM);
  EXPECT_EQ(agent->wait(10000), 0);
}

}  // namespace
