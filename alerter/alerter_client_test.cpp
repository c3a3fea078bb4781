// The alerter protocol's line gathering and token framing, the client's
// settings, and the client thread against a small server of the test's own
// that logs it on for real (a throw-away Kerberos realm on loopback) and
// then sends exactly the bytes each case needs.
#include "alerter/alerter_client.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "alerter/alerter_protocol.h"
#include "alerter/state_display.h"
#include "platform/gss.h"
#include "platform/text.h"
#include "platform/registry.h"
#include "tests/kdc_fixture.h"
#include "tests/test_root.h"

namespace alerter {
namespace {

using namespace std::chrono_literals;
const std::string kNul(1, '\0');

std::span<const uint8_t> bytes(const std::string &s) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(s.data()), s.size());
}

TEST(LineGatherer, SplitsAtLineFeedAndNulAndKeepsTheRest) {
  struct Case {
    const char *name;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
    std::string pending;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"one line", {"GetState\n" + kNul}, {"GetState"}, "", true},
      {"split over two pieces", {"Get", "State\n" + kNul}, {"GetState"}, "", true},
      {"two lines in one piece", {"OK\n" + kNul + "GetState\n" + kNul}, {"OK", "GetState"}, "", true},
      {"a line and a start", {"OK\n" + kNul + "Get"}, {"OK"}, "Get", true},
      {"terminator split", {"State 1\n", kNul}, {"State 1"}, "", true},
      {"line feed alone is no end", {"a\nb\n" + kNul}, {"a\nb"}, "", true},
      {"1022 kept bytes", {std::string(1022, 'x')}, {}, std::string(1022, 'x'), true},
      {"1023 kept bytes", {std::string(600, 'x'), std::string(423, 'y')}, {}, "", false},
      {"long line finished in the same piece", {std::string(2000, 'z') + "\n" + kNul}, {std::string(2000, 'z')}, "",
       true},
  };
  for (const Case &c : cases) {
    LineGatherer g;
    std::vector<std::string> got;
    bool ok = true;
    for (const std::string &p : c.pieces)
      ok = g.feed(bytes(p), [&](std::string_view l, size_t) { got.emplace_back(l); }) && ok;
    EXPECT_EQ(got, c.lines) << c.name;
    EXPECT_EQ(ok, c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(g.pending(), c.pending) << c.name;
    }
  }
}

TEST(AlerterLines, StateLinesAndTheirNumbers) {
  EXPECT_EQ(stateLine(2), "State 2\n" + kNul);
  EXPECT_EQ(lineBytes("OK"), "OK\n" + kNul);
  int s = -9;
  EXPECT_TRUE(parseStateLine("State 1", s));
  EXPECT_EQ(s, 1);
  EXPECT_TRUE(parseStateLine("state 2\n", s));
  EXPECT_EQ(s, 2);
  EXPECT_FALSE(parseStateLine("State", s));
  EXPECT_TRUE(startsWithNoCase("getSTATE now", "GetState"));
  EXPECT_FALSE(startsWithNoCase("GetStat", "GetState"));
}

// The cause line that follows "Auth Failed": its words, its text cleaned of
// control characters and cut, and lines that are no cause line.
TEST(AlerterLines, AuthCauseLinesCarryTheirWordAndText) {
  EXPECT_EQ(authCauseLine(AuthCause::NoKey, "no key for k/h@R"), "Auth Cause NoKey no key for k/h@R\n" + kNul);
  EXPECT_EQ(authCauseLine(AuthCause::ClockSkew, "a\nb\r\0c" + std::string(1000, 'x')).size(),
            std::string("Auth Cause ClockSkew ").size() + 700 + 2);
  struct Case {
    const char *line;
    bool parsed;
    AuthCause cause;
    const char *text;
  } cases[] = {
      {"Auth Cause NoKey no key", true, AuthCause::NoKey, "no key"},
      {"auth cause wrongkey old key", true, AuthCause::WrongKey, "old key"},
      {"Auth Cause NotAllowed", true, AuthCause::NotAllowed, ""},
      {"Auth Cause ClockSkew clocks", true, AuthCause::ClockSkew, "clocks"},
      {"Auth Cause NoTicket kinit", true, AuthCause::NoTicket, "kinit"},
      {"Auth Cause Martian why", true, AuthCause::Refused, "why"},
      {"Auth Causes NoKey", false, AuthCause::Refused, ""},
      {"Auth Failed", false, AuthCause::Refused, ""},
      {"State 1", false, AuthCause::Refused, ""},
  };
  for (const Case &c : cases) {
    AuthCause cause = AuthCause::Refused;
    std::string text;
    EXPECT_EQ(parseAuthCauseLine(c.line, cause, text), c.parsed) << c.line;
    if (!c.parsed) continue;
    EXPECT_EQ(cause, c.cause) << c.line;
    EXPECT_EQ(text, c.text) << c.line;
  }
}

TEST(AlerterTokens, LengthIsLittleEndianAndAnEmptyTokenSendsNothing) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  std::vector<uint8_t> token(0x0102, 0xAB);
  ASSERT_TRUE(SendToken(sv[0], {}));
  ASSERT_TRUE(SendToken(sv[0], token));
  uint8_t head[4];
  size_t n = 0;
  ASSERT_TRUE(ReceiveBytes(sv[1], head, 4, n));
  EXPECT_EQ(std::vector<uint8_t>(head, head + 4), (std::vector<uint8_t>{0x02, 0x01, 0x00, 0x00}));
  std::vector<uint8_t> rest(token.size());
  ASSERT_TRUE(ReceiveBytes(sv[1], rest.data(), rest.size(), n));
  EXPECT_EQ(rest, token);

  // Longer than the receiver takes: refused, and nothing of it is read.
  ASSERT_TRUE(SendToken(sv[0], std::vector<uint8_t>(kClientTokenSize + 1, 1)));
  std::vector<uint8_t> got;
  EXPECT_FALSE(ReceiveToken(sv[1], got, kClientTokenSize));
  EXPECT_TRUE(got.empty());

  // The peer closes after the length: the token fails.
  const uint8_t length[4] = {10, 0, 0, 0};
  ASSERT_TRUE(SendBytes(sv[0], length, 4));
  close(sv[0]);
  int other[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, other), 0);
  ASSERT_TRUE(SendBytes(other[0], length, 4));
  close(other[0]);
  EXPECT_FALSE(ReceiveToken(other[1], got, kClientTokenSize));
  close(other[1]);
  close(sv[1]);
}

TEST(AlerterClientSettings, MissingKeyMeansLoopbackAndTheDefaultPortAndARoundTripKeepsAll) {
  kttest::TestRoot root;
  ClientSettings s;
  s.ServerName = "";
  s.ServerPort = 1;
  s.WebAddress = "kept";
  EXPECT_EQ(ReadAlerterClientSettings(s), 1);
  EXPECT_EQ(s.ServerName, "127.0.0.1");
  EXPECT_EQ(s.ServerPort, 12346u);
  EXPECT_EQ(s.WebAddress, "kept");
  ClientSettings w{"monitor.example", 4000, "http://monitor.example/", "keltrane/monitor.example@EXAMPLE"};
  ASSERT_EQ(WriteAlerterClientSettings(w), 0);
  ClientSettings r;
  EXPECT_EQ(ReadAlerterClientSettings(r), 0);
  EXPECT_EQ(r, w);
  bool principal = false;
  EXPECT_EQ(ServiceTargetName(r, principal), "keltrane/monitor.example@EXAMPLE");
  EXPECT_TRUE(principal);
  EXPECT_EQ(ServiceTargetName({"10.0.0.5", 1, "", ""}, principal), "keltrane@10.0.0.5");
  EXPECT_FALSE(principal);
  EXPECT_EQ(ServiceTargetName({"h", 1, "", "alerts"}, principal), "alerts@h");
}

TEST(AlerterStateTable, EveryCodeHasItsBalloonTitleAndIcons) {
  struct Row {
    int code;
    const char *balloon;
    const char *title;
    BalloonIcon icon;
    int first, last, period;
  };
  for (const Row &r : std::vector<Row>{
           {0, "All Services Ok!", "Alert", BalloonIcon::information, 130, 130, 0},
           {1, "Services in Critical!", "Alert", BalloonIcon::warning, 131, 135, 100},
           {2, "Services in Warning!", "Alert", BalloonIcon::warning, 137, 141, 200},
           {-3, "Connected", "Info:", BalloonIcon::information, 143, 143, 0},
           {-2, "Disconnected from Server!", "Error:", BalloonIcon::error, 136, 136, 0},
           {-1, "Error Detected!", "Error:", BalloonIcon::error, 142, 142, 0},
           {5, "unknown", "Keltrane Alerter", BalloonIcon::none, 142, 142, 0},
       }) {
    const StateDisplay d = DisplayForState(r.code);
    EXPECT_STREQ(d.Balloon, r.balloon) << r.code;
    EXPECT_STREQ(d.Title, r.title) << r.code;
    EXPECT_EQ(d.Icon, r.icon) << r.code;
    EXPECT_EQ(d.FirstIcon, r.first) << r.code;
    EXPECT_EQ(d.LastIcon, r.last) << r.code;
    EXPECT_EQ(d.PeriodMs, r.period) << r.code;
    EXPECT_EQ(TooltipFor(d), std::string("Keltrane-Alerter (") + r.balloon + ")");
  }
}

// --- The client thread against a scripted server -----------------------------------

class Sink : public ClientSink {
 public:
  void postState(int code) override {
    std::lock_guard<std::mutex> l(mu_);
    states_.push_back(code);
    cv_.notify_all();
  }
  void reportAuthError(const std::string &step) override {
    std::lock_guard<std::mutex> l(mu_);
    errors_.push_back(step);
    cv_.notify_all();
  }
  void authSystemFailed() override {
    std::lock_guard<std::mutex> l(mu_);
    ++systemFailed_;
    cv_.notify_all();
  }
  void credentialsRejected(const RejectedLogOn &why) override {
    std::lock_guard<std::mutex> l(mu_);
    ++rejected_;
    rejections_.push_back(why);
    cv_.notify_all();
  }
  void socketError(int) override {}
  void stateUnknown(const std::string &why) override {
    std::lock_guard<std::mutex> l(mu_);
    unknown_.push_back(why);
    cv_.notify_all();
  }
  // Waits until `pred` holds (at most 10 s).
  bool waitFor(const std::function<bool(Sink &)> &pred) {
    std::unique_lock<std::mutex> l(mu_);
    return cv_.wait_for(l, 10s, [&] { return pred(*this); });
  }
  std::vector<int> states() {
    std::lock_guard<std::mutex> l(mu_);
    return states_;
  }
  std::vector<int> states_;
  std::vector<std::string> errors_;
  int systemFailed_ = 0;
  int rejected_ = 0;
  std::vector<RejectedLogOn> rejections_;
  std::vector<std::string> unknown_;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
};

std::string readFor(int fd, size_t want, int ms) {
  std::string out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (out.size() < want) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p = {fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[256];
    ssize_t n = recv(fd, buf, std::min(sizeof buf, want - out.size()), 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

class ClientThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kdc_ = std::make_unique<kttest::TestKdc>(root_.path() + "/krb");
    ASSERT_TRUE(kdc_->startWithAccountTicket()) << kdc_->failure();
    uint16_t port = 0;
    listen_ = kttest::ListenLoopback(port);
    ASSERT_GE(listen_, 0);
    settings_.ServerName = "127.0.0.1";
    settings_.ServerPort = port;
    settings_.ServicePrincipal = kttest::TestKdc::kServicePrincipal;
  }
  void TearDown() override {
    if (listen_ >= 0) close(listen_);
    if (client_) client_->quit();
  }
  // Accepts the client within `ms` (-1 when none came).
  int acceptClient(int ms = 10000) {
    pollfd p = {listen_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return -1;
    return accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  // The server's side of a log-on; true when it completed. Its context
  // signs the state lines that follow (signed()).
  bool serveLogOn(int fd) {
    auto ctx = std::make_unique<platform::gss::AcceptorContext>(kdc_->serviceKeytab());
    signedSent_ = 0;
    if (!ctx->acquire()) return false;
    std::vector<uint8_t> in, out;
    bool done = false;
    while (!done) {
      if (!ReceiveToken(fd, in, platform::gss::kMaxTokenSize)) return false;
      if (!ctx->step(in, out, done)) return false;
      if (!SendToken(fd, out)) return false;
    }
    server_ = std::move(ctx);
    return true;
  }
  // The next signed state line of this connection, as the service sends it.
  std::string signedLine(int state) {
    const std::string text = signedStateText(state, signedSent_++);
    std::vector<uint8_t> mic;
    EXPECT_TRUE(server_->sign(std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()), mic));
    return signedStateLine(state, mic);
  }
  void startClient(uint32_t authRetryMs = 300, uint32_t stateIntervalMs = 60000) {
    client_ = std::make_unique<AlerterClientThread>(sink_,
                                                    AlerterClientThread::Options{50, 200, authRetryMs, stateIntervalMs});
    client_->setSettings(settings_);
    EXPECT_TRUE(client_->start());
  }
  // Starts the thread, accepts it and takes its first token (-1 on failure).
  int startAndTakeFirstToken(uint32_t authRetryMs = 300) {
    startClient(authRetryMs);
    int fd = acceptClient();
    std::vector<uint8_t> first;
    if (fd < 0 || !ReceiveToken(fd, first, platform::gss::kMaxTokenSize)) return -1;
    return fd;
  }
  // Starts the thread, accepts and logs it on, checks its GetState line.
  int startAndLogOn(uint32_t stateIntervalMs = 60000) {
    startClient(300, stateIntervalMs);
    int fd = acceptClient();
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(serveLogOn(fd));
    EXPECT_EQ(readFor(fd, kGetStateSigned.size(), 5000), kGetStateSigned);
    return fd;
  }
  void send(int fd, const std::string &s) { ASSERT_TRUE(SendBytes(fd, s.data(), s.size())); }

  kttest::TestRoot root_;
  std::unique_ptr<kttest::TestKdc> kdc_;
  int listen_ = -1;
  ClientSettings settings_;
  Sink sink_;
  std::unique_ptr<AlerterClientThread> client_;
  std::unique_ptr<platform::gss::AcceptorContext> server_;
  uint32_t signedSent_ = 0;
  const std::string kGetStateSigned = "GetState Signed\n" + kNul;
};

TEST_F(ClientThreadTest, TwoStateLinesInOnePiecePostBothAndAnswerTwice) {
  int fd = startAndLogOn();
  const std::string first = signedLine(1);
  send(fd, first + signedLine(0));
  EXPECT_TRUE(sink_.waitFor([](Sink &s) { return s.states_.size() >= 3; }));
  EXPECT_EQ(sink_.states(), (std::vector<int>{-3, 1, 0}));
  EXPECT_EQ(readFor(fd, 8, 5000), "OK\n" + kNul + "OK\n" + kNul);
  EXPECT_EQ(client_->currentState(), 0);
  close(fd);
}

TEST_F(ClientThreadTest, AStateSplitOverTwoReceivesIsPostedOnce) {
  int fd = startAndLogOn();
  const std::string line = signedLine(2);
  send(fd, line.substr(0, 3));
  std::this_thread::sleep_for(50ms);
  send(fd, line.substr(3));
  EXPECT_EQ(readFor(fd, 4, 5000), "OK\n" + kNul);
  EXPECT_EQ(readFor(fd, 1, 200), "");
  EXPECT_EQ(sink_.states(), (std::vector<int>{-3, 2}));
  close(fd);
}

TEST_F(ClientThreadTest, ServerClosingPostsDisconnectedOnceAndTheThreadReconnects) {
  int fd = startAndLogOn();
  close(fd);
  int again = acceptClient();
  ASSERT_GE(again, 0);
  EXPECT_TRUE(serveLogOn(again));
  EXPECT_TRUE(sink_.waitFor([](Sink &s) { return s.states_.size() >= 3; }));
  EXPECT_EQ(sink_.states(), (std::vector<int>{-3, -2, -3}));
  // No service at all: the disconnected state is not posted again.
  close(again);
  close(listen_);
  listen_ = -1;
  EXPECT_TRUE(sink_.waitFor([](Sink &s) { return s.states_.size() >= 4; }));
  std::this_thread::sleep_for(600ms);  // several failed connects meanwhile
  EXPECT_EQ(sink_.states(), (std::vector<int>{-3, -2, -3, -2}));
  EXPECT_TRUE(client_->running());
}

// A refusal after the log-on, with the cause line that follows "Auth
// Failed": reported once, without its words; the thread tries again after
// its wait, does not report the same refusal twice, and logs on once it can.
TEST_F(ClientThreadTest, ARefusalIsReportedOnceWithoutItsWordsAndTheThreadTriesAgain) {
  int fd = startAndLogOn();
  send(fd, "Auth Failed\n" + kNul + "Auth Cause NoKey the service has no key for keltrane/localhost\n" + kNul);
  close(fd);
  EXPECT_TRUE(sink_.waitFor([](Sink &s) { return s.rejected_ == 1; }));
  // Unsigned, as every refusal is: only the address that answered is kept,
  // for the box to say who refused; none of its words.
  EXPECT_EQ(sink_.rejections_.front(), (RejectedLogOn{"127.0.0.1 port " + std::to_string(settings_.ServerPort)}));
  EXPECT_TRUE(client_->logOnFailed());
  // Again, refused the same way, in place of the server's token this time:
  // no second report.
  int again = acceptClient();
  ASSERT_GE(again, 0);
  std::vector<uint8_t> first;
  ASSERT_TRUE(ReceiveToken(again, first, platform::gss::kMaxTokenSize));
  send(again, "Auth Failed\n" + kNul + "Auth Cause NoKey the service has no key for keltrane/localhost\n" + kNul);
  close(again);
  // The third attempt logs on.
  int third = acceptClient();
  ASSERT_GE(third, 0);
  EXPECT_TRUE(serveLogOn(third));
  EXPECT_EQ(readFor(third, kGetStateSigned.size(), 5000), kGetStateSigned);
  EXPECT_TRUE(sink_.waitFor([](Sink &s) { return s.states_.size() >= 3; }));
  EXPECT_EQ(sink_.states(), (std::vector<int>{-3, -2, -3}));
  EXPECT_EQ(sink_.rejected_, 1);
  EXPECT_FALSE(client_->logOnFailed());
  EXPECT_TRUE(client_->running());
  close(third);
}

// "Auth Failed" from a server that sends no cause, where a token length
// would stand: a refusal without a cause. A stop (Configure > OK) ends the
// wait for the next attempt at once.
TEST_F(ClientThreadTest, AuthFailedInPlaceOfATokenIsTheServersRefusalAndAStopTriesAgainAtOnce) {
  int fd = startAndTakeFirstToken(60000);
  ASSERT_GE(fd, 0);
  send(fd, "Auth Failed\n" + kNul);
  close(fd);
  EXPECT_TRUE(sink_.waitFor([](Sink &s) { return s.rejected_ == 1; }));
  EXPECT_EQ(sink_.rejections_.front(), (RejectedLogOn{"127.0.0.1 port " + std::to_string(settings_.ServerPort)}));
  EXPECT_TRUE(sink_.errors_.empty());
  EXPECT_EQ(sink_.systemFailed_, 0);
  EXPECT_EQ(acceptClient(500), -1) << "the next attempt waits";
  client_->signalStop();
  int again = acceptClient(5000);
  EXPECT_GE(again, 0);
  close(again);
}

// No ticket in the credential cache: the failing step names the cause and
// what to do, in one report (one box: no "Auth system Failed" after it); the
// next attempt fails the same way and is not reported again.
TEST_F(ClientThreadTest, NoTicketIsReportedOnceWithWhatToDo) {
  const std::string empty = root_.path() + "/krb/empty.ccache";
  setenv("KRB5CCNAME", ("FILE:" + empty).c_str(), 1);
  startClient();
  ASSERT_TRUE(sink_.waitFor([](Sink &s) { return !s.errors_.empty(); }));
  ASSERT_EQ(sink_.errors_.size(), 1u);
  EXPECT_EQ(sink_.errors_.front().rfind("AcquireCreds failed: you have no Kerberos ticket, or it has expired: get "
                                        "one with kinit (",
                                        0),
            0u)
      << sink_.errors_.front();
  // The library's own text is shown whole: no NUL counted into it (SPNEGO's
  // "... to negotiate" came with one), valid UTF-8.
  EXPECT_EQ(sink_.errors_.front().find('\0'), std::string::npos) << sink_.errors_.front();
  EXPECT_TRUE(platform::text::validUtf8(sink_.errors_.front())) << sink_.errors_.front();
  EXPECT_EQ(sink_.errors_.front().back(), ')') << sink_.errors_.front();
  for (int i = 0; i < 3; ++i) {
    int fd = acceptClient(5000);
    ASSERT_GE(fd, 0) << "it tries again";
    close(fd);
  }
  EXPECT_EQ(sink_.systemFailed_, 0);
  EXPECT_EQ(sink_.errors_.size(), 1u);
}

TEST_F(ClientThreadTest, AnOverlongServerTokenFailsTheLogOnWithoutReadingIt) {
  int fd = startAndTakeFirstToken();
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(SendToken(fd, std::vector<uint8_t>(20000, 7)));
  ASSERT_TRUE(sink_.waitFor([](Sink &s) { return !s.errors_.empty(); }));
  EXPECT_EQ(sink_.errors_.front(), "Receive message failed ");
  EXPECT_EQ(sink_.systemFailed_, 0);
  close(fd);
}

TEST_F(ClientThreadTest, AServerThatCannotProveItsNameFailsTheLogOn) {
  // The client asks for another service than the server's keytab holds: the
  // KDC knows no such principal, so no ticket and no log-on.
  settings_.ServicePrincipal = "spoofed/localhost@KT.TEST";
  startClient();
  ASSERT_TRUE(sink_.waitFor([](Sink &s) { return !s.errors_.empty(); }));
  EXPECT_EQ(sink_.errors_.front().rfind("InitializeSecurityContext failed: the KDC knows no service principal "
                                        "spoofed/localhost@KT.TEST: check the Service Principal under Configure (",
                                        0),
            0u)
      << sink_.errors_.front();
  EXPECT_EQ(sink_.states(), std::vector<int>{});
}

TEST_F(ClientThreadTest, AStopDropsTheConnectionAndConnectsWithTheNewSettings) {
  int fd = startAndLogOn();
  client_->signalStop();
  int again = acceptClient();
  ASSERT_GE(again, 0);
  EXPECT_TRUE(serveLogOn(again));
  EXPECT_EQ(readFor(again, kGetStateSigned.size(), 5000), kGetStateSigned);
  EXPECT_FALSE(client_->start());  // still exactly one thread
  close(fd);
  close(again);
}

}  // namespace
}  // namespace alerter

namespace alerter {
namespace {

// The state lines a path can change: an unsigned line is no state, a line
// whose signature does not match (another number, a line replayed out of
// its turn) ends the connection unshown, and the alerter connects anew.
TEST_F(ClientThreadTest, OnlyStateLinesSignedForThisConnectionAreShown) {
  int fd = startAndLogOn();
  send(fd, "State 1\n" + kNul);  // unsigned: ignored, not answered
  EXPECT_EQ(readFor(fd, 1, 300), "");
  send(fd, signedLine(1));
  EXPECT_EQ(readFor(fd, 4, 5000), "OK\n" + kNul);
  EXPECT_EQ(sink_.states(), (std::vector<int>{-3, 1}));
  struct Case {
    const char *name;
    std::function<std::string()> line;
  };
  const std::vector<Case> cases = {
      {"another number under the signature",
       [this] {
         std::string l = signedLine(1);
         l[6] = '0';
         return l;
       }},
      {"a signed line again", [this] {
         signedSent_ = 0;
         return signedLine(1);
       }}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = sink_.states().size();
    send(fd, c.line());
    EXPECT_TRUE(sink_.waitFor([before](Sink &s) { return s.states_.size() > before; }));
    EXPECT_EQ(sink_.states().back(), kStateDisconnected) << "the connection ends, the line is not shown";
    EXPECT_EQ(client_->currentState(), 1);
    close(fd);
    fd = acceptClient();
    ASSERT_GE(fd, 0) << "it connects anew";
    ASSERT_TRUE(serveLogOn(fd));
    EXPECT_EQ(readFor(fd, kGetStateSigned.size(), 5000), kGetStateSigned);
    send(fd, signedLine(1));
    EXPECT_EQ(readFor(fd, 4, 5000), "OK\n" + kNul);
  }
  EXPECT_EQ(client_->refusedLines(), 3);
  close(fd);
}

// The service sends no keep-alive: half-way through a silence the alerter
// asks again; a service that answers stays shown (slow but healthy), one
// that says nothing for the whole interval leaves the state unknown, with
// why, and the alerter connects anew.
TEST_F(ClientThreadTest, AServiceThatGoesSilentLeavesTheStateUnknownAndIsConnectedAnew) {
  int fd = startAndLogOn(2000);
  send(fd, signedLine(0));
  EXPECT_EQ(readFor(fd, 4, 5000), "OK\n" + kNul);
  // Healthy: asked again after 1 s, it answers.
  EXPECT_EQ(readFor(fd, kGetStateSigned.size(), 1800), kGetStateSigned);
  send(fd, signedLine(0));
  EXPECT_EQ(readFor(fd, 4, 5000), "OK\n" + kNul);
  EXPECT_TRUE(sink_.unknown_.empty());
  // Silent: asked again, no answer.
  EXPECT_EQ(readFor(fd, kGetStateSigned.size(), 1800), kGetStateSigned);
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(sink_.waitFor([](Sink &s) { return !s.unknown_.empty(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
  EXPECT_EQ(sink_.unknown_[0], "the Keltrane service at 127.0.0.1 port " + std::to_string(settings_.ServerPort) +
                                   " sent no state for 2 s; connecting again");
  EXPECT_EQ(sink_.states(), (std::vector<int>{-3, 0, 0, -2}));
  const int again = acceptClient();
  EXPECT_GE(again, 0) << "it connects anew";
  close(again);
  close(fd);
}

// A service that is not there: the alerter says why (once, however often it
// tries), instead of a silent grey icon.
TEST_F(ClientThreadTest, AServiceThatIsNotThereIsSaidOnce) {
  close(listen_);
  listen_ = -1;
  startClient();
  ASSERT_TRUE(sink_.waitFor([](Sink &s) { return !s.unknown_.empty(); }));
  // Three more tries refused after the first report.
  const int first = client_->connectTries();
  ASSERT_GE(first, 1);
  for (int waited = 0; client_->connectTries() < first + 3 && waited < 30000; waited += 20)
    std::this_thread::sleep_for(20ms);
  ASSERT_GE(client_->connectTries(), first + 3) << "the alerter stopped trying";
  EXPECT_EQ(sink_.unknown_, (std::vector<std::string>{"cannot connect to the Keltrane service at 127.0.0.1 port " +
                                                      std::to_string(settings_.ServerPort) +
                                                      ": Connection refused; trying again every 200 ms"}));
}

// A path that takes the connection and then says nothing to the log-on:
// the alerter gives up after its wait, says why (once, however often it
// tries), and connects anew; a server that answers late but within the
// wait logs it on (slow but healthy).
TEST_F(ClientThreadTest, AServerThatNeverAnswersTheLogOnIsGivenUpSaidOnceAndTriedAgain) {
  client_ = std::make_unique<AlerterClientThread>(sink_, AlerterClientThread::Options{50, 200, 300, 60000, 1000});
  client_->setSettings(settings_);
  ASSERT_TRUE(client_->start());
  std::vector<uint8_t> first;
  const int silent = acceptClient();
  ASSERT_GE(silent, 0);
  ASSERT_TRUE(ReceiveToken(silent, first, platform::gss::kMaxTokenSize));
  const auto took = std::chrono::steady_clock::now();
  ASSERT_TRUE(sink_.waitFor([](Sink &s) { return !s.unknown_.empty(); })) << "it still waits for the server";
  EXPECT_GE(std::chrono::steady_clock::now() - took, 900ms);
  const std::string said = "the Keltrane service at 127.0.0.1 port " + std::to_string(settings_.ServerPort) +
                           " did not answer the log-on within 1 s; trying again every 200 ms";
  EXPECT_EQ(sink_.unknown_, std::vector<std::string>{said});
  EXPECT_EQ(sink_.rejected_, 0);
  EXPECT_TRUE(sink_.errors_.empty()) << "no refusal box: the server said nothing";
  // It tries again, and a second silence is not said again.
  const int silentAgain = acceptClient();
  ASSERT_GE(silentAgain, 0) << "it connects anew";
  ASSERT_TRUE(ReceiveToken(silentAgain, first, platform::gss::kMaxTokenSize));
  const int late = acceptClient(5000);
  ASSERT_GE(late, 0) << "it connects anew after the second silence";
  EXPECT_EQ(sink_.unknown_, std::vector<std::string>{said});
  // Late but within the wait: logged on.
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(serveLogOn(late));
  EXPECT_EQ(readFor(late, kGetStateSigned.size(), 5000), kGetStateSigned);
  EXPECT_TRUE(client_->connected());
  close(silent);
  close(silentAgain);
  close(late);
}

// Once a signed line confirmed the log-on, an unsigned "Auth Failed" and its
// cause are no refusal: they are counted and not taken. Before it, the
// service's refusal of a principal it does not allow still is (above).
TEST_F(ClientThreadTest, AfterASignedLineAnUnsignedAuthFailedIsNotTaken) {
  int fd = startAndLogOn();
  send(fd, signedLine(2));
  EXPECT_EQ(readFor(fd, 4, 5000), "OK\n" + kNul);
  send(fd, "Auth Failed\n" + kNul + "Auth Cause NotAllowed: you may not\n" + kNul);
  send(fd, signedLine(1));
  EXPECT_EQ(readFor(fd, 4, 5000), "OK\n" + kNul);
  EXPECT_EQ(sink_.rejected_, 0);
  EXPECT_FALSE(client_->logOnFailed());
  EXPECT_EQ(sink_.states(), (std::vector<int>{-3, 2, 1}));
  EXPECT_EQ(client_->refusedLines(), 1);
  close(fd);
}

}  // namespace
}  // namespace alerter
