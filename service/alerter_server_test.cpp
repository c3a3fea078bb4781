// The alerter server: the state tracker and the access list as tables, then
// the server over real TCP on 127.0.0.1 with real SPNEGO log-ons against a
// throw-away Kerberos realm (tests/kdc_fixture.h).
#include "service/alerter_server.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <regex>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "alerter/alerter_client.h"
#include "alerter/alerter_protocol.h"
#include "core/targets.h"
#include "platform/gss.h"
#include "platform/peer_lines.h"
#include "platform/registry.h"
#include "service/alerter_state.h"
#include "tests/eventually.h"
#include "tests/kdc_fixture.h"
#include "tests/log_reader.h"
#include "tests/test_root.h"

namespace ktservice {
namespace {

namespace reg = platform::registry;
using namespace std::chrono_literals;

uint32_t ip(const char *text) { return inet_addr(text); }

// --- Tables ------------------------------------------------------------------------

TEST(AlerterStateTracker, SequencesBroadcastOnlyChangesOfTheOverallState) {
  struct Step {
    int32_t target;
    double condition;
    int returns;
    int overall;
    std::vector<int> broadcasts;  // new broadcasts of this step
  };
  struct Case {
    const char *name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"critical then OK, third OK silent",
       {{7, 1.0, 1, 1, {1}}, {7, 0.0, 0, 0, {0}}, {7, 0.0, 0, 0, {}}}},
      {"1 to 3 leaves Critical", {{7, 1.0, 1, 1, {1}}, {7, 3.0, 0, 0, {0}}}},
      {"stopped, starting and OK count as neither",
       {{1, 3.0, 1, 0, {}}, {2, 4.0, 2, 0, {}}, {3, 0.0, 3, 0, {}}}},
      {"critical wins over warning",
       {{1, 2.0, 1, 2, {2}}, {2, 1.0, 2, 1, {1}}, {2, 0.0, 0, 2, {2}}, {1, 0.0, 0, 0, {0}}}},
      {"negative id is ignored", {{-1, 1.0, 1, 0, {}}}},
      {"a condition no byte holds counts as nothing",
       {{4, 1.5, 1, 0, {}}, {4, 1.0, 0, 1, {1}}, {4, 1.5, 0, 0, {0}}, {4, 0.0, 0, 0, {}}}},
  };
  for (const Case &c : cases) {
    std::vector<int> sent;
    AlerterStateTracker tracker([&sent](int s) { sent.push_back(s); });
    EXPECT_EQ(tracker.overall(), 0) << c.name;
    for (const Step &s : c.steps) {
      const size_t before = sent.size();
      EXPECT_EQ(tracker.StateTracker(s.target, s.condition), s.returns) << c.name << " target " << s.target;
      EXPECT_EQ(tracker.overall(), s.overall) << c.name;
      EXPECT_EQ(std::vector<int>(sent.begin() + static_cast<long>(before), sent.end()), s.broadcasts) << c.name;
    }
  }
}

TEST(AlerterStateTracker, ConcurrentNotificationsKeepTheCountersRight) {
  AlerterStateTracker tracker(nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&tracker, t] {
      for (int i = 0; i < 2000; ++i) tracker.StateTracker(t * 10000 + i % 50, i % 2 == 0 ? 1.0 : 2.0);
      for (int i = 0; i < 50; ++i) tracker.StateTracker(t * 10000 + i, 0.0);
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(tracker.entryCount(), 200u);
  EXPECT_EQ(tracker.overall(), 0);
  tracker.StateTracker(3, 2.0);
  EXPECT_EQ(tracker.overall(), 2);
}

TEST(AlerterSeed, TheModelsAlarmTargetsSeedTheOverallState) {
  AlerterServer server;
  server.SeedStateTracker();  // no source: nothing
  EXPECT_EQ(server.overallState(), 0);
  server.setSeedSource([] { return std::vector<std::pair<int32_t, double>>{{1, 3.0}, {2, 2.0}, {3, 0.0}}; });
  server.SeedStateTracker();
  EXPECT_EQ(server.overallState(), 2);
  // A notification of the same target later finds its seeded entry.
  EXPECT_EQ(server.Track(2, 0.0), 0);
  EXPECT_EQ(server.overallState(), 0);
}

TEST(AlerterAccessList, BlocksAdmitTheirNetworkAndAllButTheLastAddress) {
  const std::vector<config::AccessListEntry> list = {{ip("192.168.1.0"), ip("255.255.255.0")},
                                                      {ip("10.1.2.3"), ip("255.255.255.255")}};
  struct Case {
    const char *address;
    bool allowed;
  };
  for (const Case &c : std::vector<Case>{{"192.168.1.255", false},
                                         {"192.168.1.254", true},
                                         {"192.168.1.0", true},
                                         {"192.168.2.1", false},
                                         {"192.168.0.255", false},
                                         {"10.1.2.3", true},
                                         {"10.1.2.4", false},
                                         {"127.0.0.1", false}})
    EXPECT_EQ(IsAlerterPeerAllowed(ip(c.address), list), c.allowed) << c.address;
  EXPECT_FALSE(IsAlerterPeerAllowed(ip("127.0.0.1"), {}));
  // "Allow all": every address but the last.
  const std::vector<config::AccessListEntry> all = {{ip("0.0.0.0"), ip("0.0.0.0")}};
  EXPECT_TRUE(IsAlerterPeerAllowed(ip("127.0.0.1"), all));
  EXPECT_TRUE(IsAlerterPeerAllowed(ip("255.255.255.254"), all));
  EXPECT_FALSE(IsAlerterPeerAllowed(ip("0.0.0.0"), {}));
  EXPECT_EQ(FormatPeerAddress(ip("192.168.1.254")), "192.168.1.254");
}

// --- Over TCP with real log-ons -----------------------------------------------------

struct RecordingSink : alerter::ClientSink {
  void postState(int code) override { states.push_back(code); }
  void reportAuthError(const std::string &step) override { errors.push_back(step); }
  void authSystemFailed() override { ++systemFailed; }
  void credentialsRejected(const alerter::RejectedLogOn &) override { ++rejected; }
  void socketError(int) override {}
  std::vector<int> states;
  std::vector<std::string> errors;
  int systemFailed = 0;
  int rejected = 0;
};

// Bytes that arrive within `ms`, until `want` bytes or the end of the stream.
std::string readBytes(int fd, size_t want, int ms, bool *closed = nullptr) {
  std::string out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  if (closed) *closed = false;
  while (out.size() < want) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[2048];
    ssize_t n = recv(fd, buf, std::min(sizeof buf, want - out.size()), 0);
    if (n <= 0) {
      if (closed) *closed = true;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

bool sendText(int fd, std::string_view bytes) { return alerter::SendBytes(fd, bytes.data(), bytes.size()); }

const std::string kState0 = std::string("State 0\n") + '\0';
const std::string kState1 = std::string("State 1\n") + '\0';
const std::string kAuthFailedBytes = std::string("Auth Failed\n") + '\0';

class AlerterServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kdc_ = std::make_unique<kttest::TestKdc>(root_.path() + "/krb");
    ASSERT_TRUE(kdc_->startWithAccountTicket()) << kdc_->failure();
    writeSettings({{ip("127.0.0.0"), ip("255.0.0.0")}}, kdc_->serviceKeytab(), "");
  }
  void TearDown() override { server_.reset(); }

  void writeSettings(const std::vector<config::AccessListEntry> &list, const std::string &keytab,
                     const std::string &principals) {
    config::AlerterListenerSettings s;
    s.Enabled = 1;
    s.TcpPort = 0;  // any free port; the test asks the server which
    s.AccessList = list;
    ASSERT_EQ(config::WriteAlerterListenerSettings(s), 0);
    reg::Key key;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", key), reg::Status::Success);
    key.writeString("AlerterKeytab", keytab);
    key.writeString("AlerterAllowedPrincipals", principals);
  }

  void startServer(AlerterServer::Options o = fastOptions()) {
    server_ = std::make_unique<AlerterServer>(o);
    ASSERT_EQ(server_->Startup(false), 0);
    port_ = server_->listeningPort(5000);
    ASSERT_NE(port_, 0);
  }
  static AlerterServer::Options fastOptions() {
    AlerterServer::Options o;
    o.RejectHoldMs = 300;
    o.AuthFailDelayMs = 100;
    o.OversizeDelayMs = 100;
    o.RecvErrorDelayMs = 100;
    o.BindAddress = htonl(INADDR_LOOPBACK);
    return o;
  }

  int connectClient() {
    int fd = kttest::ConnectLoopback(port_);
    EXPECT_GE(fd, 0);
    return fd;
  }
  alerter::ClientSettings clientSettings() const {
    alerter::ClientSettings s;
    s.ServerName = "127.0.0.1";
    s.ServerPort = port_;
    s.ServicePrincipal = kttest::TestKdc::kServicePrincipal;
    return s;
  }
  // A connected, logged-on client.
  int logOn() {
    int fd = connectClient();
    RecordingSink sink;
    bool authFailed = false;
    EXPECT_EQ(alerter::AuthenticateAlerterClient(fd, clientSettings(), sink, authFailed), 1)
        << (sink.errors.empty() ? "" : sink.errors.front());
    return fd;
  }
  // Waits until the server counts `n` logged-on clients.
  bool waitAuthenticated(size_t n) {
    for (int i = 0; i < 500; ++i) {
      if (server_->authenticatedCount() == n) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // The client's first token, sent by hand; what the server answers.
  std::string firstTokenThenRead(int fd, bool *closed) {
    platform::gss::InitiatorContext ctx(kttest::TestKdc::kServicePrincipal, platform::gss::NameForm::principal);
    EXPECT_TRUE(ctx.acquire()) << ctx.errorText();
    std::vector<uint8_t> out;
    bool done = false;
    EXPECT_TRUE(ctx.step({}, out, done)) << ctx.errorText();
    EXPECT_TRUE(alerter::SendToken(fd, out));
    return readBytes(fd, 1024, 5000, closed);
  }

  kttest::TestRoot root_;
  std::unique_ptr<kttest::TestKdc> kdc_;
  std::unique_ptr<AlerterServer> server_;
  uint16_t port_ = 0;
};

TEST_F(AlerterServerTest, LogOnGetsTheStateAndEveryChangeOfIt) {
  startServer();
  int fd = logOn();
  ASSERT_TRUE(sendText(fd, alerter::lineBytes("GetState")));
  EXPECT_EQ(readBytes(fd, kState0.size(), 5000), kState0);
  ASSERT_TRUE(waitAuthenticated(1));
  server_->Track(12, 1.0);
  EXPECT_EQ(readBytes(fd, kState1.size(), 5000), kState1);
  ASSERT_TRUE(sendText(fd, alerter::lineBytes("OK")));
  server_->Track(12, 0.0);
  EXPECT_EQ(readBytes(fd, kState0.size(), 5000), kState0);
  server_->Track(12, 0.0);  // no change, nothing sent
  EXPECT_EQ(readBytes(fd, 1, 300), "");
  close(fd);
}

TEST_F(AlerterServerTest, LinesAreGatheredAcrossReceives) {
  startServer();
  int fd = logOn();
  struct Case {
    const char *name;
    std::vector<std::string> pieces;
    int replies;
  };
  const std::string nul(1, '\0');
  const std::vector<Case> cases = {
      {"split over two receives", {"Get", "State\n" + nul}, 1},
      {"two lines in one receive", {"OK\n" + nul + "GetState\n" + nul}, 1},
      {"OK then the start of the next line", {"OK\n" + nul + "Get", "State\n" + nul}, 1},
      {"lower case and more text", {"getstate, please\n" + nul}, 1},
      {"OK alone", {"OK\n" + nul}, 0},
      {"terminator split", {"GetState\n", nul}, 1},
      {"two requests", {"GetState\n" + nul + "GETSTATE\n" + nul}, 2},
  };
  for (const Case &c : cases) {
    for (const std::string &p : c.pieces) {
      ASSERT_TRUE(sendText(fd, p));
      std::this_thread::sleep_for(30ms);  // separate receives
    }
    std::string want;
    for (int i = 0; i < c.replies; ++i) want += kState0;
    EXPECT_EQ(readBytes(fd, want.size(), 5000), want) << c.name;
    EXPECT_EQ(readBytes(fd, 1, 100), "") << c.name;  // and nothing more
  }
  close(fd);
}

TEST_F(AlerterServerTest, TooLongLinesEndTheConnection) {
  startServer();
  {
    // 1023 bytes of one unfinished line over two receives: closed at once.
    int fd = logOn();
    ASSERT_TRUE(sendText(fd, std::string(600, 'a')));
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(sendText(fd, std::string(423, 'b')));
    bool closed = false;
    EXPECT_EQ(readBytes(fd, 1, 5000, &closed), "");
    EXPECT_TRUE(closed);
    close(fd);
  }
  {
    // 1022 bytes of it are still kept, and the line is answered.
    int fd = logOn();
    ASSERT_TRUE(sendText(fd, "GetState" + std::string(600, 'a')));
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(sendText(fd, std::string(414, 'b')));
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(sendText(fd, std::string("\n") + '\0'));
    EXPECT_EQ(readBytes(fd, kState0.size(), 5000), kState0);
    close(fd);
  }
  {
    // More than 1022 bytes in one receive.
    int fd = logOn();
    std::string big = alerter::lineBytes(std::string(1100, 'x'));
    ASSERT_TRUE(sendText(fd, big));
    bool closed = false;
    EXPECT_EQ(readBytes(fd, 1, 5000, &closed), "");
    EXPECT_TRUE(closed);
    close(fd);
  }
}

// The server's refusal: "Auth Failed" and its NUL where a length would
// stand (the bytes every client knows), then the cause line, then the close.
std::string refusalBytes(const char *word) { return kAuthFailedBytes + "Auth Cause " + word + " "; }

TEST_F(AlerterServerTest, WrongServiceKeyGetsAuthFailedWhereALengthWouldStandAndThenItsCause) {
  writeSettings({{ip("127.0.0.0"), ip("255.0.0.0")}}, kdc_->staleServiceKeytab(), "");
  startServer();
  int fd = connectClient();
  bool closed = false;
  const std::string answer = firstTokenThenRead(fd, &closed);
  EXPECT_EQ(answer.substr(0, refusalBytes("WrongKey").size()), refusalBytes("WrongKey")) << answer;
  EXPECT_EQ(answer.substr(answer.size() - 2), std::string("\n") + '\0');
  EXPECT_TRUE(closed);
  close(fd);

  // The tray alerter's log-on reads it as a refusal, and keeps none of its
  // words: unsigned, they could be anyone's on the way.
  fd = connectClient();
  alerter::LogOnFailure failure;
  EXPECT_EQ(alerter::AuthenticateAlerterClient(fd, clientSettings(), failure), 0);
  EXPECT_TRUE(failure.Rejected);
  EXPECT_TRUE(failure.Step.empty());
  EXPECT_EQ(failure.Why, alerter::RejectedLogOn{});
  close(fd);
}

TEST_F(AlerterServerTest, AServiceWithoutAKeyRefusesWithThatCause) {
  writeSettings({{ip("127.0.0.0"), ip("255.0.0.0")}}, root_.path() + "/krb/none.keytab", "");
  startServer();
  int fd = connectClient();
  bool closed = false;
  const std::string answer = firstTokenThenRead(fd, &closed);
  EXPECT_EQ(answer, refusalBytes("NoKey") + "the service has no Kerberos key (its keytab is missing or empty)\n" + '\0');
  close(fd);
  fd = connectClient();
  alerter::LogOnFailure failure;
  EXPECT_EQ(alerter::AuthenticateAlerterClient(fd, clientSettings(), failure), 0);
  EXPECT_TRUE(failure.Rejected);
  EXPECT_EQ(failure.Why, alerter::RejectedLogOn{});
  close(fd);
}

TEST_F(AlerterServerTest, PrincipalNotAllowedIsRefusedUntilListed) {
  const std::string other = root_.path() + "/krb/mallory.ccache";
  ASSERT_TRUE(kdc_->addUserWithTicket("mallory", other)) << kdc_->failure();
  setenv("KRB5CCNAME", ("FILE:" + other).c_str(), 1);
  startServer();
  int fd = connectClient();
  bool closed = false;
  EXPECT_EQ(firstTokenThenRead(fd, &closed),
            refusalBytes("NotAllowed") + "the principal mallory@KT.TEST may not log on to this service\n" + '\0');
  close(fd);
  EXPECT_EQ(server_->authenticatedCount(), 0u);

  writeSettings({{ip("127.0.0.0"), ip("255.0.0.0")}}, kdc_->serviceKeytab(), "alice@KT.TEST, mallory@KT.TEST");
  ASSERT_EQ(server_->Startup(true), 0);
  port_ = server_->listeningPort(5000);
  fd = logOn();
  ASSERT_TRUE(sendText(fd, alerter::lineBytes("GetState")));
  EXPECT_EQ(readBytes(fd, kState0.size(), 5000), kState0);
  close(fd);
}

TEST_F(AlerterServerTest, TwoLogOnsAtOnceBothSucceed) {
  startServer();
  int a = connectClient();
  int b = connectClient();
  std::atomic<int> ok{0};
  auto run = [&](int fd) {
    RecordingSink sink;
    bool authFailed = false;
    if (alerter::AuthenticateAlerterClient(fd, clientSettings(), sink, authFailed) == 1) ++ok;
  };
  std::thread ta(run, a);
  std::thread tb(run, b);
  ta.join();
  tb.join();
  EXPECT_EQ(ok.load(), 2);
  ASSERT_TRUE(waitAuthenticated(2));
  server_->Track(3, 1.0);
  EXPECT_EQ(readBytes(a, kState1.size(), 5000), kState1);
  EXPECT_EQ(readBytes(b, kState1.size(), 5000), kState1);
  close(a);
  close(b);
}

TEST_F(AlerterServerTest, ClientClosingAfterTheLengthFieldLeavesTheServerServingOthers) {
  startServer();
  int early = connectClient();
  const uint8_t length[4] = {100, 0, 0, 0};
  ASSERT_TRUE(alerter::SendBytes(early, length, 4));
  close(early);
  int fd = logOn();
  ASSERT_TRUE(sendText(fd, alerter::lineBytes("GetState")));
  EXPECT_EQ(readBytes(fd, kState0.size(), 5000), kState0);
  close(fd);
  for (int i = 0; i < 500 && server_->clientCount() != 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(server_->clientCount(), 0u);
}

TEST_F(AlerterServerTest, RefusedPeerGetsNothingAndIsClosedAfterItsWait) {
  writeSettings({{ip("10.0.0.0"), ip("255.0.0.0")}}, kdc_->serviceKeytab(), "");
  startServer();
  int fd = connectClient();
  const auto start = std::chrono::steady_clock::now();
  bool closed = false;
  EXPECT_EQ(readBytes(fd, 1, 5000, &closed), "");
  EXPECT_TRUE(closed);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
  close(fd);
  EXPECT_EQ(server_->clientCount(), 0u);
}

TEST_F(AlerterServerTest, RefusedPeersPastTheCapAreClosedAtOnce) {
  writeSettings({}, kdc_->serviceKeytab(), "");  // nobody allowed
  AlerterServer::Options o = fastOptions();
  o.RejectHoldMs = 60000;
  startServer(o);
  std::vector<int> held;
  for (size_t i = 0; i < AlerterServer::kMaxHeldRefused; ++i) held.push_back(connectClient());
  int extra = connectClient();
  bool closed = false;
  EXPECT_EQ(readBytes(extra, 1, 5000, &closed), "");
  EXPECT_TRUE(closed);
  readBytes(held.front(), 1, 100, &closed);
  EXPECT_FALSE(closed);
  close(extra);
  for (int fd : held) close(fd);
}

// Peers on the access list that never log on hold no thread for ever: past
// the cap the oldest of them is closed at once, and each is closed at its
// deadline, with no answer; a peer that logged on stays.
TEST_F(AlerterServerTest, SilentPeersAreClosedPastTheCapAndAtTheirDeadline) {
  AlerterServer::Options o = fastOptions();
  o.LogOnDeadlineMs = 60000;
  o.MaxPendingLogOns = 3;
  startServer(o);
  std::vector<int> silent;
  for (int i = 0; i < 5; ++i) silent.push_back(connectClient());
  bool closed = false;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(readBytes(silent[static_cast<size_t>(i)], 1, 10000, &closed), "") << i;
    EXPECT_TRUE(closed) << i;
  }
  for (int i = 2; i < 5; ++i) {
    readBytes(silent[static_cast<size_t>(i)], 1, 100, &closed);
    EXPECT_FALSE(closed) << i;
  }
  for (int fd : silent) close(fd);
  server_.reset();

  o.LogOnDeadlineMs = 5000;  // room for a log-on on a loaded machine
  o.MaxPendingLogOns = 64;
  startServer(o);
  int quiet = connectClient();
  int fd = logOn();
  ASSERT_TRUE(waitAuthenticated(1));
  EXPECT_EQ(readBytes(quiet, 1, 30000, &closed), "");  // no "Auth Failed": it said nothing
  EXPECT_TRUE(closed);
  close(quiet);
  for (int i = 0; i < 500 && server_->clientCount() != 1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(server_->clientCount(), 1u);
  // The logged-on peer outlives its deadline (the quiet one's has passed).
  ASSERT_TRUE(sendText(fd, alerter::lineBytes("GetState")));
  EXPECT_EQ(readBytes(fd, kState0.size(), 5000), kState0);
  close(fd);
}

TEST_F(AlerterServerTest, RestartDropsLoggedOnClientsWhoMustLogOnAgain) {
  startServer();
  int fd = logOn();
  int midway = connectClient();  // still to send its first token
  ASSERT_TRUE(waitAuthenticated(1));
  for (int i = 0; i < 500 && server_->clientCount() < 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(server_->Startup(true), 0);
  // Every receiver ended before the new server started, none was left
  // behind at the end of the restart's bounded wait.
  EXPECT_EQ(server_->clientCount(), 0u);
  bool closed = false;
  EXPECT_EQ(readBytes(fd, 1, 5000, &closed), "");
  EXPECT_TRUE(closed);
  close(fd);
  // A log-on cut short by the restart is no refusal: no "Auth Failed".
  EXPECT_EQ(readBytes(midway, 1, 5000, &closed), "");
  EXPECT_TRUE(closed);
  close(midway);
  EXPECT_EQ(server_->Startup(false), 1);
  port_ = server_->listeningPort(5000);
  fd = logOn();
  ASSERT_TRUE(sendText(fd, alerter::lineBytes("GetState")));
  EXPECT_EQ(readBytes(fd, kState0.size(), 5000), kState0);
  close(fd);
}

TEST_F(AlerterServerTest, DisabledOrUnlistenableServerStaysOff) {
  config::AlerterListenerSettings s;
  s.Enabled = 0;
  s.TcpPort = 0;
  ASSERT_EQ(config::WriteAlerterListenerSettings(s), 0);
  server_ = std::make_unique<AlerterServer>(fastOptions());
  EXPECT_EQ(server_->Startup(false), 0);
  EXPECT_EQ(server_->listeningPort(200), 0);
}

std::string takenPortLine(uint16_t port, int seconds) {
  return "Cannot listen on port " + std::to_string(port) +
         " (alerter server): the port is in use by another program; trying again every " + std::to_string(seconds) +
         " s.";
}

// A port another program holds: the server says so once in an Error line,
// listens on no other port meanwhile, and takes its own port once it is free.
TEST_F(AlerterServerTest, APortTakenByAnotherProgramIsSaidAndTriedAgainNeverSwapped) {
  kttest::LogReader log;
  uint16_t taken = 0;
  int busy = kttest::ListenLoopback(taken);
  ASSERT_GE(busy, 0);
  config::AlerterListenerSettings s;
  s.Enabled = 1;
  s.TcpPort = taken;
  s.AccessList = {{ip("127.0.0.0"), ip("255.0.0.0")}};
  ASSERT_EQ(config::WriteAlerterListenerSettings(s), 0);

  // The shipped wait, in the line as the operator reads it; a stop ends it.
  server_ = std::make_unique<AlerterServer>(fastOptions());
  EXPECT_EQ(server_->Startup(false), 0);
  EXPECT_TRUE(log.waitFor(takenPortLine(taken, 30), 10000));
  EXPECT_EQ(server_->listeningPort(300), 0);
  server_.reset();

  AlerterServer::Options o = fastOptions();
  o.ListenRetryMs = 200;
  server_ = std::make_unique<AlerterServer>(o);
  EXPECT_EQ(server_->Startup(false), 0);
  EXPECT_TRUE(log.waitFor(takenPortLine(taken, 1), 10000));
  std::this_thread::sleep_for(700ms);  // several tries meanwhile
  EXPECT_EQ(server_->listeningPort(0), 0);
  EXPECT_EQ(log.count("Cannot listen on port"), 2) << "one line a start, not one a try";
  close(busy);
  EXPECT_EQ(server_->listeningPort(10000), taken);
  port_ = taken;
  int fd = logOn();
  ASSERT_TRUE(sendText(fd, alerter::lineBytes("GetState")));
  EXPECT_EQ(readBytes(fd, kState0.size(), 5000), kState0);
  close(fd);
}

// "AlerterAllowedPrincipals" is read at every log-on: a principal the
// operator adds while the service runs (as the refusal's box tells) is let
// in at its next log-on, without a restart.
TEST_F(AlerterServerTest, APrincipalAddedWhileTheServerRunsIsLetInAtItsNextLogOn) {
  const std::string other = root_.path() + "/krb/mallory.ccache";
  ASSERT_TRUE(kdc_->addUserWithTicket("mallory", other)) << kdc_->failure();
  setenv("KRB5CCNAME", ("FILE:" + other).c_str(), 1);
  startServer();
  int fd = connectClient();
  bool closed = false;
  EXPECT_EQ(firstTokenThenRead(fd, &closed),
            refusalBytes("NotAllowed") + "the principal mallory@KT.TEST may not log on to this service\n" + '\0');
  close(fd);
  reg::Key key;
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", key), reg::Status::Success);
  key.writeString("AlerterAllowedPrincipals", "mallory@KT.TEST");
  fd = logOn();
  ASSERT_TRUE(sendText(fd, alerter::lineBytes("GetState")));
  EXPECT_EQ(readBytes(fd, kState0.size(), 5000), kState0);
  close(fd);
}

int threadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

// The lines of `log` that hold `text`, and the lines the peer gate held back
// that their count lines say ("<line> (N more from <peer> since …)").
int linesAndHeld(kttest::LogReader &log, const std::string &text, int *held, int *countLines = nullptr) {
  const std::vector<std::string> found = log.matching(text);
  *held = 0;
  if (countLines != nullptr) *countLines = 0;
  for (const std::string &l : found) {
    const size_t at = l.find(" more from ");
    const size_t open = l.rfind(" (", at);
    if (at == std::string::npos || open == std::string::npos) continue;
    // The count line is itself one held back, and says the others.
    *held += std::atoi(l.c_str() + open + 2);
    if (countLines != nullptr) ++*countLines;
  }
  return static_cast<int>(found.size());
}

// Standard error of this process, caught in a file while alive.
class CaughtStderr {
 public:
  explicit CaughtStderr(const std::string &path) : path_(path) {
    std::fflush(stderr);
    saved_ = dup(2);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  ~CaughtStderr() { restore(); }
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  int lines() {
    std::ifstream in(path_);
    std::string l;
    int n = 0;
    while (std::getline(in, l)) ++n;
    return n;
  }

 private:
  std::string path_;
  int saved_ = -1;
};

// 2 000 connections from an allowed address, each with a token no log-on
// can read: each fails its log-on and waits its 5 s for "Auth Failed". The
// threads stay within the bound; every line the peer causes (its receivers'
// starts, its failures, its drops past the caps, the Kerberos texts on
// standard error), on the listener's, the receivers' and the closer's
// threads, passes the one peer gate: its burst an interval, then a count.
TEST_F(AlerterServerTest, AFloodOfFailingLogOnsStaysWithinItsThreadsAndItsLinesWithinThePeersBurst) {
  kttest::LogReader log;
  constexpr int kBurst = 10;
  platform::peer_lines::setForTesting(1000, kBurst);
  platform::peer_lines::resetForTesting();
  CaughtStderr err(root_.path() + "/stderr.txt");
  AlerterServer::Options o = fastOptions();
  o.AuthFailDelayMs = 5000;  // the shipped hold
  o.MaxConnections = 16;
  o.MaxPendingLogOns = 8;
  startServer(o);
  // Lines the earlier cases logged while no log writer read them arrive
  // first: counted from here on.
  CTargets::ClientLog(LogInfo, "(Test) the flood starts");
  ASSERT_TRUE(log.waitFor("(Test) the flood starts"));
  const std::string peerLines = " 127.0.0.1";
  int heldBefore = 0;
  const int linesBefore = linesAndHeld(log, peerLines, &heldBefore);
  const uint64_t gateHeldBefore = platform::peer_lines::heldBackCount();
  const int before = threadCount();
  ASSERT_GT(before, 0);
  int peak = before;
  constexpr int kFlood = 2000;
  const auto start = std::chrono::steady_clock::now();
  const uint8_t junk[8] = {4, 0, 0, 0, 'j', 'u', 'n', 'k'};
  for (int i = 0; i < kFlood; ++i) {
    int fd = kttest::ConnectLoopback(port_);
    ASSERT_GE(fd, 0) << i;
    alerter::SendBytes(fd, junk, sizeof junk);
    close(fd);
    if (i % 20 == 0) peak = std::max(peak, threadCount());
  }
  // Every receiver is done: no client is left.
  ASSERT_TRUE(kttest::eventually([&] { return server_->clientCount() == 0; }, 60000, 20))
      << server_->clientCount() << " clients left";
  CTargets::ClientLog(LogInfo, "(Test) the flood is over");
  ASSERT_TRUE(log.waitFor("(Test) the flood is over"));
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count() + 1;
  // The counts of the intervals are said at their ends: the count lines
  // come until they say the flood's lines.
  int held = 0, countLines = 0, lines = 0;
  EXPECT_TRUE(kttest::eventually(
      [&] {
        lines = linesAndHeld(log, peerLines, &held, &countLines) - linesBefore;
        held -= heldBefore;
        return countLines >= 1 && held > kFlood;
      },
      60000, 20));
  EXPECT_GT(platform::peer_lines::heldBackCount(), gateHeldBefore + kFlood) << "the peer's lines are held back";
  EXPECT_GE(countLines, 1);
  EXPECT_GT(held, kFlood) << "the count lines say the lines held back";
  // Its burst and a count line an interval (and the interval a line began).
  EXPECT_LE(lines, (kBurst + 1) * (seconds + 2)) << "not a line a connection";
  // The receivers, the closer, and room for a receiver that has given back
  // its place but not yet ended.
  EXPECT_LE(peak, before + static_cast<int>(o.MaxConnections) + 4) << "threads before the flood: " << before;
  // Standard error: the failure's texts pass the same gate, in the same
  // peer's burst.
  err.restore();
  EXPECT_LE(err.lines(), (kBurst + 1) * (seconds + 5)) << "standard error is in the peer's burst too";
  EXPECT_GE(err.lines(), 1);
  // The server still serves.
  int fd = logOn();
  ASSERT_TRUE(sendText(fd, alerter::lineBytes("GetState")));
  EXPECT_EQ(readBytes(fd, kState0.size(), 5000), kState0);
  close(fd);
  platform::peer_lines::setForTesting(0);
}

// A flood of peers outside the access list: the listener's refusals are the
// peer's lines: its burst an interval, then one line with the count, every
// refusal said in one or the other.
TEST_F(AlerterServerTest, AFloodOfRefusedPeersIsItsBurstAndACountAnInterval) {
  kttest::LogReader log;
  constexpr int kBurst = 10;
  platform::peer_lines::setForTesting(1000, kBurst);
  platform::peer_lines::resetForTesting();
  writeSettings({}, kdc_->serviceKeytab(), "");  // nobody allowed
  startServer();
  CTargets::ClientLog(LogInfo, "(Test) the refused flood starts");
  ASSERT_TRUE(log.waitFor("(Test) the refused flood starts"));
  const std::string one = "(Alerter) Rejecting connection attempt from 127.0.0.1, not in access list";
  int heldBefore = 0;
  const int before = linesAndHeld(log, one, &heldBefore);
  constexpr int kFlood = 2000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFlood; ++i) {
    const int fd = kttest::ConnectLoopback(port_);
    ASSERT_GE(fd, 0) << i;
    close(fd);
  }
  int lines = 0, held = 0, countLines = 0;
  for (int i = 0; i < 100; ++i) {
    lines = linesAndHeld(log, one, &held, &countLines) - before;
    held -= heldBefore;
    if (lines + held >= kFlood) break;
    std::this_thread::sleep_for(100ms);
  }
  // A count line is the last line held, with the count of the others.
  EXPECT_EQ(lines + held, kFlood);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LE(lines, (kBurst + 1) * (seconds + 2)) << "its burst and a count an interval, not one a connection";
  EXPECT_GE(countLines, 1);
  platform::peer_lines::setForTesting(0);
}

// Silent connections of one allowed peer at the program's defaults, for a
// minute: three a second, each waiting out its 20 s for a log-on it never
// starts. Each would say two lines (its receiver's start, and the closer's
// "did not log on within 20000 ms, closing."), 360 in all; the peer gate
// writes the peer's burst, then holds the rest, and one line says them when
// the minute is over.
TEST_F(AlerterServerTest, SilentConnectionsForAMinuteAtTheDefaultsAreThePeersBurstAndOneCount) {
  kttest::LogReader log;
  platform::peer_lines::setForTesting(0);
  platform::peer_lines::resetForTesting();
  AlerterServer::Options o;  // the program's own waits and caps
  o.BindAddress = htonl(INADDR_LOOPBACK);
  startServer(o);
  CTargets::ClientLog(LogInfo, "(Test) the silent minute starts");
  ASSERT_TRUE(log.waitFor("(Test) the silent minute starts"));
  const std::string peer = " 127.0.0.1";
  int heldBefore = 0;
  const int before = linesAndHeld(log, peer, &heldBefore);
  std::vector<int> silent;
  const auto start = std::chrono::steady_clock::now();
  for (auto next = start; next < start + 60s; next += 333ms) {
    std::this_thread::sleep_until(next);
    const int fd = kttest::ConnectLoopback(port_);
    ASSERT_GE(fd, 0);
    silent.push_back(fd);
  }
  const int connections = static_cast<int>(silent.size());
  // Each is closed at its deadline; then the minute's count is said.
  int lines = 0, held = 0, countLines = 0;
  auto all = [&] {
    lines = linesAndHeld(log, peer, &held, &countLines) - before;
    held -= heldBefore;
    return lines + held >= 2 * connections;
  };
  for (int i = 0; i < 600 && !all(); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(lines + held, 2 * connections) << "every line is written or counted";
  EXPECT_EQ(countLines, 1) << "one count line for the minute";
  EXPECT_EQ(log.count(" more from 127.0.0.1 since "), 1);
  // The minute's burst, its count line, and what came after the minute (the
  // deadlines of its last 20 s, within the next burst).
  EXPECT_LE(lines, 2 * static_cast<int>(platform::peer_lines::kDefaultBurst) + 1);
  EXPECT_GT(2 * connections, 2 * static_cast<int>(platform::peer_lines::kDefaultBurst) + 1)
      << "the peer asked for more lines than that";
  EXPECT_GE(log.count("(Alerter) AlertTCPReceiver 127.0.0.1, did not log on within 20000 ms, closing."), 1);
  for (int fd : silent) close(fd);
}

// A loopback path between the alerter and the service that turns every
// "State 1" the service sends into "State 0".
class TamperingPath {
 public:
  explicit TamperingPath(uint16_t server) : server_(server) {
    listen_ = kttest::ListenLoopback(port_);
    thread_ = std::thread([this] { run(); });
  }
  ~TamperingPath() {
    stop_ = true;
    thread_.join();
    close(listen_);
  }
  uint16_t port() const { return port_; }
  int changed() const { return changed_.load(); }

 private:
  void run() {
    while (!stop_) {
      pollfd p = {listen_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int client = accept(listen_, nullptr, nullptr);
      int server = kttest::ConnectLoopback(server_);
      if (client < 0 || server < 0) continue;
      relay(client, server);
      close(client);
      close(server);
    }
  }
  void relay(int client, int server) {
    while (!stop_) {
      pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (poll(fds, 2, 50) <= 0) continue;
      char buf[4096];
      for (int side = 0; side < 2; ++side) {
        if ((fds[side].revents & (POLLIN | POLLHUP)) == 0) continue;
        const ssize_t n = recv(fds[side].fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        std::string bytes(buf, static_cast<size_t>(n));
        if (side == 1)
          for (size_t at = bytes.find("State 1"); at != std::string::npos; at = bytes.find("State 1", at)) {
            bytes[at + 6] = '0';
            ++changed_;
          }
        if (!alerter::SendBytes(side == 0 ? server : client, bytes.data(), bytes.size())) return;
      }
    }
  }
  uint16_t server_;
  uint16_t port_ = 0;
  int listen_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> changed_{0};
  std::thread thread_;
};

struct StateSink : alerter::ClientSink {
  void postState(int code) override {
    std::lock_guard<std::mutex> l(mu);
    states.push_back(code);
  }
  void reportAuthError(const std::string &) override {}
  void authSystemFailed() override {}
  void credentialsRejected(const alerter::RejectedLogOn &) override {}
  void socketError(int) override {}
  bool saw(int code) {
    std::lock_guard<std::mutex> l(mu);
    return std::find(states.begin(), states.end(), code) != states.end();
  }
  std::mutex mu;
  std::vector<int> states;
};

// The alerter's state lines are signed with its log-on: straight from the
// service it shows "Critical"; through a path that changes the state line
// into "All Services Ok" it refuses the line and never shows it.
TEST_F(AlerterServerTest, AStateLineChangedOnThePathIsRefusedByTheAlerter) {
  startServer();
  server_->Track(5, 1.0);
  auto waitUntil = [](const std::function<bool()> &ok, int ms) {
    for (int i = 0; i < ms / 20; ++i) {
      if (ok()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return ok();
  };
  {
    StateSink sink;
    alerter::AlerterClientThread client(sink, {50, 200, 300});
    client.setSettings(clientSettings());
    ASSERT_TRUE(client.start());
    EXPECT_TRUE(waitUntil([&] { return sink.saw(alerter::kStateCritical); }, 20000));
    EXPECT_EQ(client.refusedLines(), 0);
    client.quit();
  }
  TamperingPath path(port_);
  StateSink sink;
  alerter::AlerterClientThread client(sink, {50, 200, 300});
  alerter::ClientSettings s = clientSettings();
  s.ServerPort = path.port();
  client.setSettings(s);
  ASSERT_TRUE(client.start());
  EXPECT_TRUE(waitUntil([&] { return client.refusedLines() >= 2; }, 20000));
  EXPECT_GE(path.changed(), 2);
  client.quit();
  EXPECT_FALSE(sink.saw(alerter::kStateOk)) << "the changed line was shown";
  EXPECT_TRUE(sink.saw(alerter::kStateConnected));
}

}  // namespace
}  // namespace ktservice
