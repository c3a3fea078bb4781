// The objects that talk to the network, against servers on loopback: DNS,
// ping, TCP and mail.
#include <fcntl.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <sched.h>
#include <sys/ioctl.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/net.h"
#include "testobjects/loopback_servers.h"
#include "testobjects/test_support.h"

namespace {

using namespace kttest;
using namespace kttest::dnsdata;

// Every record type of the table, one owner each.
std::vector<DnsResponder::Record> cannedRecords() {
  return {
      {"host.test", 1, {10, 1, 2, 3}},
      {"host.test", 1, {10, 1, 2, 4}},
      {"zone.test", 2, nm("ns1.zone.test")},
      {"md.test", 3, nm("md-host.test")},
      {"mf.test", 4, nm("mf-host.test")},
      {"alias.test", 5, nm("host.test")},
      {"zone.test", 6,
       cat({nm("ns1.zone.test"), nm("hostmaster.zone.test"), u32(2026121201), u32(7200), u32(900), u32(1209600),
            u32(300)})},
      {"mb.test", 7, nm("mb-host.test")},
      {"mg.test", 8, nm("mg-member.test")},
      {"mr.test", 9, nm("mr-new.test")},
      {"null.test", 10, {1, 2, 3}},
      {"wks.test", 11, {10, 9, 8, 7, 6, 0x40}},
      {"4.2.1.10.in-addr.arpa", 12, nm("host.test")},
      {"hinfo.test", 13, cat({str("PC"), str("Linux")})},
      {"minfo.test", 14, cat({nm("owner.minfo.test"), nm("errors.minfo.test")})},
      {"zone.test", 15, cat({u16(10), nm("mail.zone.test")})},
      {"zone.test", 16, cat({str("v=first"), str("second")})},
      {"mixed.test", 1, {192, 0, 2, 9}},
      {"mixed.test", 28, Bytes(16, 1)},
  };
}

class NetworkTest : public TestObjectsFixture {
 protected:
  // DoResolve: "Result|details|error".
  std::string resolve(const std::string &domain, const std::string &type, const std::string &server) {
    auto dns = create("Quorvix.DNS");
    std::vector<Variant> args = {s(domain), s(type), s(server), s("old"), s("old")};
    Variant r;
    EXPECT_EQ(call(*dns, "DoResolve", args, &r), com::kSOk);
    return std::to_string(intOf(r)) + "|" + textOf(args[3]) + "|" + textOf(args[4]);
  }
  // DoPing: "Result RTT-kind address status" (RTT as "rtt" when >= 0).
  std::string ping(const std::string &host, int ttl, int timeoutMs, int size, int dontFragment = 0, int tos = 0) {
    auto object = create("Quorvix.ping");
    std::vector<Variant> args = {s(host), n(ttl), n(timeoutMs), n(size), n(tos), n(dontFragment), s(""), s(""), s("")};
    Variant r;
    EXPECT_EQ(call(*object, "DoPing", args, &r), com::kSOk);
    const int64_t rtt = intOf(args[6]);
    return std::to_string(intOf(r)) + " " + (rtt >= 0 ? "rtt" : std::to_string(rtt)) + " " + textOf(args[7]) +
           " " + std::to_string(intOf(args[8]));
  }
};

TEST_F(NetworkTest, DnsGivesEveryRecordTypeAsText) {
  DnsResponder responder(cannedRecords());
  ASSERT_TRUE(responder.bound());
  quorvix::setDnsTransport({.port = responder.port(), .timeoutSeconds = 5, .attempts = 1});
  struct Case {
    const char *domain, *type, *expected;
  } cases[] = {
      {"host.test", "A", "0|A: 10.1.2.3 (host.test); A: 10.1.2.4 (host.test); |"},
      {"zone.test", "ns", "0|NS: ns1.zone.test (zone.test); |"},
      {"md.test", "MD", "0|MD: md-host.test (md.test); |"},
      {"mf.test", "MF", "0|MF: mf-host.test (mf.test); |"},
      {"alias.test", "CNAME", "0|CNAME: host.test (alias.test); |"},
      {"zone.test", "SOA",
       "0|SOA: Serial:2026121201 Expire:1209600 Refresh:7200 Retry:900 TTL:300 Admin:hostmaster.zone.test "
       "Primary:ns1.zone.test (zone.test); |"},
      {"mb.test", "MB", "0|MB: mb-host.test (mb.test); |"},
      {"mg.test", "MG", "0|MG: mg-member.test (mg.test); |"},
      {"mr.test", "MR", "0|MR: mr-new.test (mr.test); |"},
      {"null.test", "NULL", "0|NULL:  (null.test); |"},
      {"wks.test", "WKS", "0|WKS: 10.9.8.7 (wks.test); |"},
      {"4.2.1.10.in-addr.arpa", "PTR", "0|PTR: host.test (4.2.1.10.in-addr.arpa); |"},
      {"hinfo.test", "HINFO", "0|HINFO:  (hinfo.test); |"},
      {"minfo.test", "MINFO", "0|MINFO: owner.minfo.test (errors.minfo.test) (minfo.test); |"},
      {"zone.test", "mx", "0|MX: mail.zone.test 10 0 (zone.test); |"},
      {"zone.test", "TEXT", "0|TEXT: v=first (zone.test); |"},
      {"mixed.test", "A", "0|A: 192.0.2.9 (mixed.test); :  (mixed.test); |"},
      {"missing.test", "A", "0||Error: DNS name does not exist."},
      {"host.test", "MX", "0||Error: No records found for given DNS query."},
      // A type name not in the table; no query is made.
      {"host.test", "AAAA", "2||"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(resolve(c.domain, c.type, "127.0.0.1"), c.expected) << c.domain << " " << c.type;
  // A name with an empty label fails in the resolver before any server is
  // asked: no query leaves this computer.
  EXPECT_EQ(resolve("host.test", "A", "bad..name"), "1||");
}

TEST_F(NetworkTest, ACutDnsAnswerIsAskedAgainOverTcp) {
  std::vector<DnsResponder::Record> records;
  for (int i = 0; i < 40; ++i)
    records.push_back({"big.test", 16, cat({str("text record number " + std::to_string(i))})});
  DnsResponder responder(records, false, "127.0.0.1", 0, true);
  ASSERT_TRUE(responder.bound());
  quorvix::setDnsTransport({.port = responder.port(), .timeoutSeconds = 5, .attempts = 1});
  std::string expected = "0|";
  for (int i = 0; i < 40; ++i) expected += "TEXT: text record number " + std::to_string(i) + " (big.test); ";
  EXPECT_EQ(resolve("big.test", "TEXT", "127.0.0.1"), expected + "|");
  EXPECT_EQ(responder.queries(), 1);
  EXPECT_EQ(responder.tcpQueries(), 1);
}

TEST_F(NetworkTest, DnsServerThatNeverAnswersTimesOut) {
  DnsResponder silent({}, true);
  ASSERT_TRUE(silent.bound());
  quorvix::setDnsTransport({.port = silent.port(), .timeoutSeconds = 1, .attempts = 2});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(resolve("host.test", "A", "127.0.0.1"),
            "0||Error: This operation returned because the timeout period expired.");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::seconds(30));  // two time-outs, not a hang
  EXPECT_EQ(silent.queries(), 2);
}

// Whether this process may send ICMP echo requests (a ping socket or, as
// root, a raw one).
bool canPing() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return false;
  close(fd);
  return true;
}

TEST_F(NetworkTest, PingOfLoopbackAnswersAndRefusesOversizedData) {
  if (!canPing()) GTEST_SKIP() << "no ping sockets (net.ipv4.ping_group_range) and no right to raw sockets";
  EXPECT_EQ(ping("127.0.0.1", 64, 2000, 32), "0 rtt 127.0.0.1 0");
  EXPECT_EQ(ping("localhost", 1, 2000, 0, 1), "0 rtt 127.0.0.1 0");
  EXPECT_EQ(ping("127.0.0.1", 64, 2000, 65507), "0 rtt 127.0.0.1 0");
  // More than one IPv4 datagram carries: not sent.
  EXPECT_EQ(ping("127.0.0.1", 64, 2000, 65508), "0 -1 0.0.0.0 1");
  EXPECT_EQ(ping("127.0.0.1", 64, 2000, -1), "0 -1 0.0.0.0 1");
  EXPECT_EQ(ping("bad..name", 64, 200, 32), "2 -1  1");
}

TEST_F(NetworkTest, PingSendsTheRequestedBytesOfEWithItsOptions) {
  // A raw socket sees every ICMP message of loopback, the request included.
  const int sniffer = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (sniffer < 0) GTEST_SKIP() << "a raw socket needs root";
  auto result = std::async(std::launch::async, [this] { return ping("127.0.0.1", 57, 2000, 300, 1, 0x28); });
  bool seen = false;
  std::vector<uint8_t> packet(70000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    pollfd p{sniffer, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    const ssize_t got = recv(sniffer, packet.data(), packet.size(), 0);
    if (got < 28) continue;
    const size_t header = static_cast<size_t>(packet[0] & 0x0F) * 4;
    // Only an echo request of 300 bytes: other tests may ping at the same time.
    if (packet[header] != 8 || static_cast<size_t>(got) - header - 8 != 300) continue;
    for (size_t i = header + 8; i < static_cast<size_t>(got); ++i) ASSERT_EQ(packet[i], 'E') << i;
    EXPECT_EQ(packet[1], 0x28);           // type of service
    EXPECT_EQ(packet[6] & 0x40, 0x40);    // don't fragment
    EXPECT_EQ(packet[8], 57);             // time to live
    seen = true;
  }
  close(sniffer);
  EXPECT_TRUE(seen);
  EXPECT_EQ(result.get(), "0 rtt 127.0.0.1 0");
}

// The time-out: a private network namespace of one thread, whose loopback
// is up but ignores echo requests. The request never leaves that
// namespace's loopback, and no reply comes.
TEST_F(NetworkTest, PingWithoutAnswerWaitsItsTimeOut) {
  if (!canPing()) GTEST_SKIP() << "no ICMP sockets";
  auto outcome = std::async(std::launch::async, [this]() -> std::string {
    if (unshare(CLONE_NEWNET) != 0) return "skip: no network namespace (" + std::string(strerror(errno)) + ")";
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) return "skip: no loopback flags";
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) return "skip: loopback cannot be brought up";
    close(fd);
    std::ofstream("/proc/sys/net/ipv4/icmp_echo_ignore_all") << "1";
    if (!canPing()) return "skip: no ICMP socket in the namespace";
    const auto start = std::chrono::steady_clock::now();
    std::string result = ping("127.0.0.2", 64, 500, 32);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return result + (ms.count() >= 490 && ms.count() < 3000 ? " waited" : " after " + std::to_string(ms.count()));
  });
  const std::string result = outcome.get();
  if (result.rfind("skip", 0) == 0) GTEST_SKIP() << result;
  EXPECT_EQ(result, "0 -1 0.0.0.0 1 waited");
}

class TcpTest : public NetworkTest {
 protected:
  std::shared_ptr<com::Dispatch> tcp_ = nullptr;
  void SetUp() override {
    NetworkTest::SetUp();
    tcp_ = create("Quorvix.TCPSockets");
  }
  int64_t invoke(const char *method, std::vector<Variant> args, std::vector<Variant> *out = nullptr,
                 com::HResult expected = com::kSOk) {
    Variant r;
    EXPECT_EQ(call(*tcp_, method, args, &r), expected) << method;
    if (out) *out = args;
    return r.isEmpty() ? -100 : intOf(r);
  }
  std::string recv(int seconds) {
    std::vector<Variant> out;
    const int64_t r = invoke("Recv", {s(""), n(seconds)}, &out);
    return std::to_string(r) + "|" + textOf(out[0]);
  }
  std::string lastError() {
    std::vector<Variant> out;
    const int64_t r = invoke("GetLastError", {s("")}, &out);
    return std::to_string(r) + "|" + textOf(out[0]);
  }
};

TEST_F(TcpTest, ConversationWithAnEchoServer) {
  LoopbackTcpServer echo([](int fd) {
    LoopbackTcpServer::sendAll(fd, "hello there\r\n");
    char buffer[4096];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) return;
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) return;
      LoopbackTcpServer::sendAll(fd, std::string(buffer, static_cast<size_t>(got)));
    }
  });
  EXPECT_EQ(lastError(), "0|No Error Description");
  ASSERT_EQ(invoke("Open", {s("127.0.0.1"), n(echo.port()), Variant::fromDouble(2.5)}), 0);
  EXPECT_EQ(invoke("Open", {s("127.0.0.1"), n(echo.port()), n(1)}, nullptr, com::kSFalse), -100);
  EXPECT_EQ(recv(5), "0|hello there\r\n");
  EXPECT_EQ(invoke("Send", {s("ping 1\n"), n(5)}), 0);
  EXPECT_EQ(recv(5), "0|ping 1\n");
  // A line longer than one Recv keeps: the rest waits for the next Recv.
  EXPECT_EQ(invoke("Send", {s(std::string(70000, 'x') + "\n"), n(5)}), 0);
  EXPECT_EQ(recv(5), "0|" + std::string(65536, 'x'));
  EXPECT_EQ(recv(5), "0|" + std::string(70000 - 65536, 'x') + "\n");
  EXPECT_EQ(invoke("Close", {}), 0);
  EXPECT_EQ(invoke("Close", {}), 0);  // nothing open
  EXPECT_EQ(invoke("Send", {s("late"), n(1)}), 1);
  EXPECT_EQ(lastError(), "10057|Transport endpoint is not connected");
}

TEST_F(TcpTest, HalfALineThenSilenceEndsAtTheTimeOut) {
  std::promise<void> done;
  auto finished = done.get_future();
  LoopbackTcpServer quiet([&](int fd) {
    LoopbackTcpServer::sendAll(fd, "220 half");
    finished.wait_for(std::chrono::seconds(20));
  });
  ASSERT_EQ(invoke("Open", {s("localhost"), n(quiet.port()), n(2)}), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(recv(1), "3|220 half");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(950));
  EXPECT_LT(waited, std::chrono::seconds(15));  // the time-out, before the peer's 20 s
  EXPECT_EQ(lastError(), "10060|Connection timed out");
  EXPECT_EQ(recv(0), "2|");
  done.set_value();
}

TEST_F(TcpTest, SendToAPeerThatNeverReadsEndsAtItsTimeOut) {
  // The peer holds its end open until the test has its result, so only the
  // send's own time-out can end the send ("timed out", not a reset).
  std::promise<void> done;
  auto finished = done.get_future();
  LoopbackTcpServer deaf([&](int) { finished.wait_for(std::chrono::seconds(120)); });
  ASSERT_EQ(invoke("Open", {s("127.0.0.1"), n(deaf.port()), n(2)}), 0);
  // More than both socket buffers hold; made before the clock starts, as
  // copies of 64 MiB take their time on a loaded machine.
  std::vector<Variant> args{s(std::string(64 << 20, 'x')), n(1)};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(invoke("Send", std::move(args)), 1);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(lastError(), "10060|Connection timed out");
  EXPECT_GE(waited, std::chrono::milliseconds(950));  // the 1 s time-out, not at once
  EXPECT_LT(waited, std::chrono::seconds(100));       // ended, before the peer's 120 s
  done.set_value();
}

TEST_F(TcpTest, ClosedPortServerThatClosesAndUnknownHost) {
  int port = 0;
  {
    LoopbackTcpServer gone(nullptr);
    port = gone.port();
  }
  EXPECT_EQ(invoke("Open", {s("127.0.0.1"), n(port), n(2)}), 11);
  EXPECT_EQ(lastError(), "10061|Connection refused");
  EXPECT_EQ(invoke("Open", {s("bad..name"), n(port), n(1)}), 4);

  LoopbackTcpServer closer([](int) {});
  ASSERT_EQ(invoke("Open", {s("127.0.0.1"), n(closer.port()), n(2)}), 0);
  EXPECT_EQ(recv(5), "1|");
}

// The mailer's dialogue and message, against a server that records it.
class MailerTest : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    // Fixed time and zone for the Date header.
    setenv("TZ", "UTC", 1);
    tzset();
    clock_.setWallSeconds(1796860800 + 3723);  // Thu, 10 Dec 2026 01:02:03
    platform::clock::install(&clock_);
    mailer_ = create("Quorvix.Mailer");
  }
  void TearDown() override {
    platform::clock::install(nullptr);
    NetworkTest::TearDown();
  }
  int64_t invoke(const char *method, std::vector<Variant> args) {
    Variant r;
    EXPECT_EQ(call(*mailer_, method, args, &r), com::kSOk) << method;
    return r.isEmpty() ? -100 : intOf(r);
  }
  void put(const char *property, const std::string &value) {
    std::vector<Variant> args = {s(value)};
    ASSERT_EQ(mailer_->invokeByName(property, com::InvokeKind::PropertyPut, args, nullptr), com::kSOk);
  }
  platform::clock::TestClock clock_;
  std::shared_ptr<com::Dispatch> mailer_;
};

TEST_F(MailerTest, SendsAMessageToToCcAndBccRecipients) {
  SmtpRecorder server;
  EXPECT_EQ(invoke("Send", {}), 0);  // not connected
  EXPECT_EQ(invoke("AddRecipient", {s("ann@example.test"), s("Ann \"A\" Smith")}), 1);
  EXPECT_EQ(invoke("AddRecipient", {s("bob@example.test"), s("")}), 1);
  std::vector<Variant> cc = {s("carl@example.test"), s("Carl"), s("")};
  ASSERT_EQ(call(*mailer_, "AddCCRecipient", cc), com::kSOk);
  EXPECT_EQ(intOf(cc[2]), 1);
  EXPECT_EQ(invoke("AddBCCRecipient", {s("dora@example.test"), s("Dora")}), 1);
  EXPECT_EQ(invoke("AddRecipient", {s("bad <address>"), s("x")}), 0);
  put("SenderName", "Keltrane");
  put("SenderEmail", "alarms@example.test");
  put("ReplyTo", "ops@example.test");
  put("Subject", "Disk low\r\nBcc: sneaky@example.test");
  put("XMailer", "Keltrane");
  put("MessageBody", "Line one\n.starts with a dot\r\nlast");
  Variant subject;
  ASSERT_EQ(mailer_->invokeByName("Subject", com::InvokeKind::PropertyGet, {}, &subject), com::kSOk);
  EXPECT_EQ(subject.stringValue(), "Disk low\r\nBcc: sneaky@example.test");

  EXPECT_EQ(invoke("ConnectServer", {s("127.0.0.1"), n(server.port())}), 1);
  EXPECT_EQ(invoke("GetConnectStatus", {}), 1);
  EXPECT_EQ(invoke("Send", {}), 1);
  EXPECT_EQ(invoke("Disconnect", {}), 1);
  EXPECT_EQ(invoke("GetConnectStatus", {}), 0);
  EXPECT_EQ(invoke("Disconnect", {}), 0);

  const std::string host = platform::net::hostName().empty() ? "localhost" : platform::net::hostName();
  EXPECT_EQ(server.transcript(),
            "HELO " + host + "\r\n"
            "MAIL FROM:<alarms@example.test>\r\n"
            "RCPT TO:<ann@example.test>\r\n"
            "RCPT TO:<bob@example.test>\r\n"
            "RCPT TO:<carl@example.test>\r\n"
            "RCPT TO:<dora@example.test>\r\n"
            "DATA\r\n"
            "Date: Thu, 10 Dec 2026 01:02:03 +0000\r\n"
            "From: \"Keltrane\" <alarms@example.test>\r\n"
            "Reply-To: <ops@example.test>\r\n"
            "To: \"Ann \\\"A\\\" Smith\" <ann@example.test>, <bob@example.test>\r\n"
            "Cc: \"Carl\" <carl@example.test>\r\n"
            "Subject: Disk low  Bcc: sneaky@example.test\r\n"
            "X-Mailer: Keltrane\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=us-ascii\r\n"
            "Content-Transfer-Encoding: 7bit\r\n"
            "\r\n"
            "Line one\r\n"
            "..starts with a dot\r\n"
            "last\r\n"
            ".\r\n"
            "QUIT\r\n");
}

TEST_F(MailerTest, ARefusedRecipientCancelsTheMessage) {
  SmtpRecorder server;
  invoke("AddRecipient", {s("ann@example.test"), s("")});
  invoke("AddRecipient", {s("refused@example.test"), s("")});
  put("SenderEmail", "alarms@example.test");
  ASSERT_EQ(invoke("ConnectServer", {s("localhost"), n(server.port())}), 1);
  EXPECT_EQ(invoke("Send", {}), 0);
  EXPECT_EQ(invoke("GetConnectStatus", {}), 1);
  invoke("Disconnect", {});
  const std::string t = server.transcript();
  EXPECT_NE(t.find("RCPT TO:<refused@example.test>\r\nRSET\r\nQUIT\r\n"), std::string::npos) << t;
  EXPECT_EQ(t.find("DATA"), std::string::npos) << t;
}

TEST_F(MailerTest, AServerThatClosesMidwayFailsTheSend) {
  SmtpRecorder server(true);
  invoke("AddRecipient", {s("ann@example.test"), s("")});
  ASSERT_EQ(invoke("ConnectServer", {s("127.0.0.1"), n(server.port())}), 1);
  EXPECT_EQ(invoke("Send", {}), 0);
  EXPECT_EQ(invoke("GetConnectStatus", {}), 0);
  std::vector<Variant> args = {s("")};
  Variant error;
  ASSERT_EQ(call(*mailer_, "GetLastError", args, &error), com::kSOk);
  EXPECT_EQ(intOf(error), 10054);
  EXPECT_EQ(textOf(args[0]), "Connection reset by peer");
}

TEST_F(MailerTest, ConnectToAClosedPortRecordsTheRefusal) {
  int port = 0;
  {
    LoopbackTcpServer gone(nullptr);
    port = gone.port();
  }
  EXPECT_EQ(invoke("ConnectServer", {s("127.0.0.1"), n(port)}), 0);
  std::vector<Variant> args = {s("")};
  Variant error;
  ASSERT_EQ(call(*mailer_, "GetLastError", args, &error), com::kSOk);
  EXPECT_EQ(intOf(error), 10061);
  EXPECT_EQ(textOf(args[0]), "Connection refused");
  // A port that is no number leaves the result alone; a property that is no
  // text is a type mismatch.
  EXPECT_EQ(invoke("ConnectServer", {s("127.0.0.1"), s("smtp")}), -100);
  std::vector<Variant> bad = {Variant::null()};
  EXPECT_EQ(mailer_->invokeByName("Subject", com::InvokeKind::PropertyPut, bad, nullptr), com::kDispETypeMismatch);
}

}  // namespace
