// The script test objects in a process of their own: ktregsvr writes the
// server's class records into the machine hive, and ktscript runs a script
// that creates the objects by program identifier and prints what they give
// through holder objects. The script talks only to servers on loopback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "testobjects/loopback_servers.h"
#include "tests/test_root.h"

namespace {

const char *kScript = R"JS(
var tcpPort = %TCP%, smtpPort = %SMTP%, dnsServer = '%DNS%';
var total = {}, free = {};
WScript.Echo('disk', new ActiveXObject('Quorvix.Disk').DiskInfo('/', total, free), total.value > 0);
var count = {};
// This ktscript, and any other test's running beside it.
WScript.Echo('processes', new ActiveXObject('Quorvix.ProcessInfo.1').ProcessCount('.', 'ktscript', count),
             count.value >= 1);
var state = {}, text = {};
WScript.Echo('service', new ActiveXObject('Quorvix.ServiceManager').RunStatus('.', 'ktq-none', state, text), state.value);
var rtt = {}, address = {}, status = {};
var r = new ActiveXObject('Quorvix.ping').DoPing('127.0.0.1', 64, 2000, 8, 0, 0, rtt, address, status);
WScript.Echo('ping', r == 3 || (r == 0 && address.value == '127.0.0.1'));
var tcp = new ActiveXObject('Quorvix.TCPSockets'), line = {};
WScript.Echo('tcp', tcp.Open('127.0.0.1', tcpPort, 2), tcp.Recv(line, 2), line.value.length);
var mail = new ActiveXObject('Quorvix.Mailer');
mail.AddRecipient('ops@example.test', '');
var cc = {};
mail.AddCCRecipient('cc@example.test', '', cc);
WScript.Echo('mail', cc.value, mail.ConnectServer('localhost', smtpPort), mail.Send(), mail.Disconnect());
var message = {};
WScript.Echo('wmi', new ActiveXObject('Quorvix.WMI').Reboot('other-computer.example', 'u', 'p', message),
             message.value.indexOf('Error: ') == 0);
if (dnsServer != '') {
  var details = {}, error = {};
  WScript.Echo('dns', new ActiveXObject('Quorvix.DNS').DoResolve('host.test', 'a', dnsServer, details, error),
               details.value);
}
)JS";

std::string replaced(std::string text, const std::string &from, const std::string &to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

TEST(TestObjectsProgram, ARegisteredServerServesScriptsOfAnotherProcess) {
  kttest::TestRoot root;
  kttest::Child reg(kttest::binPath("ktregsvr"), {kttest::binPath("libQuorvixObject.so")});
  ASSERT_EQ(reg.wait(), 0);

  kttest::LoopbackTcpServer greeter([](int fd) { kttest::LoopbackTcpServer::sendAll(fd, "hello\r\n"); });
  kttest::SmtpRecorder smtp;
  // DNS goes to port 53 of the server: a loopback address of its own, where
  // only root may listen.
  kttest::DnsResponder dns({{"host.test", 1, {10, 1, 2, 3}}}, false, "127.45.67.89", 53);
  std::string script = replaced(kScript, "%TCP%", std::to_string(greeter.port()));
  script = replaced(script, "%SMTP%", std::to_string(smtp.port()));
  script = replaced(script, "%DNS%", dns.bound() ? "127.45.67.89" : "");
  const std::string file = root.path() + "/objects.js";
  std::ofstream(file) << script;

  kttest::Child run("/bin/sh", {"-c", "exec \"$0\" \"$1\" 2>&1", kttest::binPath("ktscript"), file});
  EXPECT_EQ(run.wait(), 0) << run.output();
  std::string expected =
      "disk 0 True\n"
      "processes 0 True\n"
      "service 1 0\n"
      "ping True\n"
      "tcp 0 0 7\n"
      "mail 1 1 1 1\n"
      "wmi 2 True\n";
  if (dns.bound()) expected += "dns 0 A: 10.1.2.3 (host.test); \n";
  EXPECT_EQ(run.output(), expected);
  EXPECT_NE(smtp.transcript().find("RCPT TO:<cc@example.test>\r\n"), std::string::npos);

  kttest::Child unreg(kttest::binPath("ktregsvr"), {"/u", kttest::binPath("libQuorvixObject.so")});
  EXPECT_EQ(unreg.wait(), 0);
  std::ofstream(file) << "try { new ActiveXObject('Quorvix.Disk'); } catch (e) { WScript.Echo(e.message); }\n";
  kttest::Child again("/bin/sh", {"-c", "exec \"$0\" \"$1\" 2>&1", kttest::binPath("ktscript"), file});
  EXPECT_EQ(again.wait(), 0);
  EXPECT_EQ(again.output(), "Automation server can't create object\n");
}

}  // namespace
