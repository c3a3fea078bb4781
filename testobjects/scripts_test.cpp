// The objects as check scripts use them: a JScript check script polled by
// the script aquirer creates all eight by program identifier from the
// registered server and reads their out parameters through holder objects;
// its values reach the targets' rings.
#include <signal.h>
#include <sys/wait.h>

#include <fstream>

#include "core/aquirer_test_fixture.h"
#include "core/targets.h"
#include "platform/com.h"
#include "testobjects/loopback_servers.h"
#include "testobjects/objects.h"
#include "testobjects/test_support.h"

namespace {

using namespace kttest;
namespace com = platform::com;

const char *kCheckScript = R"JS(
function TargetFunction(host, timeout, root, tcpPort, smtpPort, a6) {
  var v = [];
  var total = {}, free = {};
  var r = new ActiveXObject('Quorvix.Disk').DiskInfo(root, total, free);
  v.push(r == 0 && total.value > 0 && free.value <= total.value ? 1 : 0);

  var count = {};
  new ActiveXObject('Quorvix.ProcessInfo').ProcessCount('.', 'ktq_checked', count);
  v.push(count.value);

  var state = {}, text = {};
  v.push(new ActiveXObject('Quorvix.ServiceManager').RunStatus(host, 'ktq-none', state, text));

  var details = {}, error = {};
  new ActiveXObject('Quorvix.DNS').DoResolve('host.test', 'A', '127.0.0.1', details, error);
  v.push(details.value == 'A: 10.1.2.3 (host.test); ' ? 1 : 0);

  var rtt = {}, address = {}, status = {};
  r = new ActiveXObject('Quorvix.ping').DoPing(host, 64, timeout, 16, 0, 0, rtt, address, status);
  v.push(r == 3 || (r == 0 && address.value == '127.0.0.1' && status.value == 0) ? 1 : 0);

  var tcp = new ActiveXObject('Quorvix.TCPSockets'), line = {};
  r = tcp.Open(host, tcpPort, 2);
  v.push(r == 0 && tcp.Recv(line, 2) == 0 && line.value == 'hello\r\n' ? 1 : 0);
  tcp.Close();

  var mail = new ActiveXObject('Quorvix.Mailer');
  mail.AddRecipient('ops@example.test', 'Ops');
  mail.SenderEmail = 'check@example.test';
  mail.Subject = 'round';
  v.push(mail.ConnectServer(host, smtpPort) == 1 && mail.Send() == 1 ? 1 : 0);
  mail.Disconnect();

  var message = {};
  v.push(new ActiveXObject('Quorvix.WMI').Reboot('.', '', '', message) + (message.value === '' ? 10 : 20));
  return v.join('\t');
}
)JS";

class ScriptsTest : public AquirerFixture {
 protected:
  void SetUp() override {
    AquirerFixture::SetUp();
    ktcore::OverrideAquirerKind(2, nullptr);
    const std::string library = com::libraryPathOf(reinterpret_cast<const void *>(&quorvix::createDisk));
    ASSERT_EQ(com::registerServer(library), com::kSOk);
  }
  void TearDown() override {
    quorvix::setLocalReboot(nullptr);
    quorvix::setDnsTransport({});
    AquirerFixture::TearDown();
  }
};

TEST_F(ScriptsTest, ACheckScriptPolledByTheScriptAquirerUsesEveryObject) {
  DnsResponder dns({{"host.test", 1, {10, 1, 2, 3}}});
  quorvix::setDnsTransport({.port = dns.port(), .timeoutSeconds = 2, .attempts = 1});
  LoopbackTcpServer greeter([](int fd) { LoopbackTcpServer::sendAll(fd, "hello\r\n"); });
  SmtpRecorder smtp;
  std::atomic<int> reboots{0};
  quorvix::setLocalReboot([&] {
    ++reboots;
    return 0u;
  });
  // Two copies of a program with a name of its own.
  ProgramCopies copies(root_, "ktq_checked", 2);
  ASSERT_EQ(copies.started(), 2);

  (void)std::system(("mkdir -p '" + root_ + "/ScriptsTargets'").c_str());
  std::ofstream(root_ + "/ScriptsTargets/check.js") << kCheckScript;
  std::vector<TargetSpec> targets;
  std::vector<int32_t> outputs;
  for (int32_t i = 0; i < 8; ++i) {
    targets.push_back({.id = 90 + i, .refresh = 300});
    outputs.push_back(i);
  }
  writeScriptAquirer(9, targets, outputs,
                     {.args = {"<host>", "<timeout>", root_, std::to_string(greeter.port()), std::to_string(smtp.port())},
                      .timeout = 5000});
  join();
  CTargets::SignalThreadStart(9, 0);
  const int64_t expected[] = {1, 2, 1, 1, 1, 1, 1, 10};
  EXPECT_TRUE(eventually([&] {
    for (int i = 0; i < 8; ++i)
      if (newest(90 + i) != expected[i]) return false;
    return true;
  }, 20000)) << globalSlot(CTargets::TargetIDtoSeq(90)).InfoText;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(newest(90 + i), expected[i]) << "slot " << i;
  EXPECT_GE(reboots.load(), 1);
  EXPECT_NE(smtp.transcript().find("RCPT TO:<ops@example.test>\r\n"), std::string::npos);
  CTargets::SignalThreadStop(9);
  EXPECT_TRUE(eventually([&] { return stopped(9); }));
}

}  // namespace
