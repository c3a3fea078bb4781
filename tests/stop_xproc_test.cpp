// Every stop of the aquirer app, between the real programs, while its only
// aquirers wait as long as they can: an SNMP target on a host that reads and
// drops every request (a UDP socket on loopback) at the longest time-out
// (100 000 ms, two tries), and a check script in a two-minute host call
// (Quorvix.ServiceManager's Sleep) that first connects to a TCP port of this
// test, so each of its rounds is seen. KeltraneService and the console
// (ktconsoledriver through the console's own entry, offscreen, driven by its
// menus) stop each other's way: SIGTERM of the service, File > Exit of the
// console as the aquirer app, and kill -9 of the service. Each orderly stop
// ends within its bound (the waits end at the stop instead of at their
// time-outs) and logs no failure, and the program that polls next polls
// every aquirer again within 30 s: requests reach the host again and the
// script connects again.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/config/aquirer_lists.h"
#include "console/config/target_record.h"
#include "core/summary_file.h"
#include "platform/paths.h"
#include "platform/pipe.h"
#include "platform/registry.h"
#include "tests/console_driver_answers.h"
#include "tests/default_definition.h"
#include "tests/held_opens.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
using Clock = std::chrono::steady_clock;

// The bound of an orderly stop of a program whose aquirers wait: the stop
// itself ends them within moments; the rest is the program's own leave
// (its maps, pipes and log), with room for a loaded machine. A stop that
// waited for the requests' time-outs took 21 s and more.
constexpr int kStopBoundMs = 15000;
// Every aquirer polls again within this of the take-over.
constexpr int kPollAgainMs = 30000;
// The bound of SIGTERM of the service whose aquirer's summary write waits
// for a disk that does not answer: the wait ends at the stop (within a second
// when the machine is idle), so the stop takes what an idle stop takes; with
// room for a loaded machine. A stop that waited for the disk never ended.
constexpr int kSummaryStopBoundMs = 5000;
// A person's change to an aquirer in its request is taken at once (within a
// second when the machine is idle); this leaves room for a loaded one. A
// change that waited for the request took its whole time-out: 87 s and more
// at 100 000 ms.
constexpr int kChangeBoundMs = 10000;

// A host that never answers: a UDP socket on loopback that reads and drops
// every request, counting them.
class DroppingHost {
 public:
  DroppingHost() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return;
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      unsigned char buffer[65536];
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) continue;
        const std::string community = communityOf(buffer, static_cast<size_t>(n));
        {
          std::lock_guard<std::mutex> lock(mu_);
          community_ = community;
        }
        ++requests_;
      }
    });
  }
  // The community of an SNMP v1/v2c message: SEQUENCE { INTEGER version,
  // OCTET STRING community, ... }, short length forms only (what a request
  // of a few bindings uses); "" for anything else.
  static std::string communityOf(const unsigned char *b, size_t n) {
    size_t at = 0;
    auto length = [&](size_t &len) {
      if (at >= n) return false;
      if (b[at] < 0x80) {
        len = b[at++];
        return true;
      }
      const size_t bytes = b[at++] & 0x7f;
      if (bytes == 0 || bytes > 2 || at + bytes > n) return false;
      len = 0;
      for (size_t i = 0; i < bytes; ++i) len = len << 8 | b[at++];
      return true;
    };
    size_t len = 0;
    if (n < 2 || b[at++] != 0x30 || !length(len)) return "";
    if (at >= n || b[at++] != 0x02 || !length(len) || at + len > n) return "";
    at += len;
    if (at >= n || b[at++] != 0x04 || !length(len) || at + len > n) return "";
    return std::string(reinterpret_cast<const char *>(b + at), len);
  }
  // The community of the last request.
  std::string community() const {
    std::lock_guard<std::mutex> lock(mu_);
    return community_;
  }
  ~DroppingHost() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool valid() const { return thread_.joinable(); }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int requests() const { return requests_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  mutable std::mutex mu_;
  std::string community_;
  std::thread thread_;
};

// A TCP port on loopback that counts the connections made to it.
class CountingPort {
 public:
  CountingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0) return;
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) continue;
        ++connections_;
        ::close(client);
      }
    });
  }
  ~CountingPort() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool valid() const { return thread_.joinable(); }
  int port() const { return port_; }
  int connections() const { return connections_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

int msSince(Clock::time_point from) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
}

class StopXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::LoadDefaultDefinition();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(host_.valid());
    ASSERT_TRUE(port_.valid());
    // Targets 0 and 1 (one aquirer) ask the dropping host at the longest
    // time-out the Properties grid takes.
    int32_t workspace = 0;
    for (int32_t id : {0, 1}) {
      config::TargetRecord r;
      ASSERT_EQ(config::ReadTargetRecord(id, r), 0);
      r.SourceType = config::kSourceSnmp;
      r.ValueKind = kSampleKindUInt64;
      r.RefreshRate = 1000;
      r.Timeout = 100000;
      config::SetText(r.Host, host_.address().c_str());
      config::SetText(r.Community, "public");
      config::SetText(r.ObjectId, ".1.3.6.1.2.1.1.3.0");
      ASSERT_EQ(config::WriteTargetRecord(id, r), platform::registry::Status::Success);
      snmpAquirer_ = r.AquirerId;
      workspace = r.Workspace;
      if (r.MasterId == -1 && snmpPrimary_ == -1) {
        snmpPrimary_ = id;
        snmpGraph_ = r.GraphId;
      }
    }
    // The script target (60) on an aquirer of its own (6): each round
    // connects to this test's port, then sleeps two minutes in a host call
    // (its time-out, the longest, ends the call at 100 s).
    const std::string folder = root_.path() + "/home/ScriptsTargets";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    std::ofstream(folder + "/long_sleep.js", std::ios::binary)
        << "function TargetFunction(a1, a2, a3, a4, a5, a6) {\n"
           "  var s = new ActiveXObject('Quorvix.TCPSockets');\n"
           "  s.Open('127.0.0.1', "
        << port_.port()
        << ", 5);\n"
           "  s.Close();\n"
           "  new ActiveXObject('Quorvix.ServiceManager').Sleep(120000);\n"
           "  return 7;\n"
           "}\n";
    config::TargetRecord r;
    r.MasterId = -1;
    r.Workspace = workspace;
    r.Role = 0;
    r.GraphType = 1;
    r.HistorySize = 360;
    r.TargetId = kScriptTarget;
    r.SourceType = config::kSourceScript;
    r.ValueKind = kSampleKindDouble;
    r.RefreshRate = 5000;
    r.Timeout = 100000;
    r.AquirerId = kScriptAquirer;
    r.GraphId = -1;
    config::SetText(r.Host, "127.0.0.1");
    config::SetText(r.ScriptFile, (folder + "/long_sleep.js").c_str());
    config::SetText(r.ScriptLanguage, "JScript");
    config::SetText(r.Title, "long sleep");
    ASSERT_EQ(config::WriteTargetRecord(kScriptTarget, r), platform::registry::Status::Success);
    ASSERT_TRUE(config::AddTargetToThread(kScriptAquirer, kScriptTarget));
    // These two aquirers are the only ones.
    platform::registry::Key key;
    ASSERT_EQ(platform::registry::openKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", key),
              platform::registry::Status::Success);
    const int32_t ids[2] = {snmpAquirer_, kScriptAquirer};
    key.writeBinary("ThreadIDs", ids, sizeof ids);
    key.writeDword("NumberThreads", 2);
  }

  std::unique_ptr<Child> startService(int n) {
    auto service = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
    EXPECT_TRUE(kttest::eventually(
        [&] { return log_->count("ServiceExecutionThread: Service is up and running.") >= n; }, 30000, 100))
        << service->output();
    return service;
  }
  static std::unique_ptr<Child> startConsole() {
    auto console = std::make_unique<Child>("ktconsoledriver", std::vector<std::string>{"survive"});
    EXPECT_TRUE(console->waitForLine("ready", 90000)) << console->output();
    return console;
  }
  // Both aquirers are in their longest wait: a request is on its way to the
  // host (more than `requests` reached it) and the script sleeps (more than
  // `connections` came).
  void waitUntilBothWait(int requests, int connections) {
    ASSERT_TRUE(kttest::eventually([&] { return host_.requests() > requests; }, 60000, 100))
        << "no request reached the host";
    ASSERT_TRUE(kttest::eventually([&] { return port_.connections() > connections; }, 60000, 100))
        << "the script did not run";
    // The script is in its sleep, the request in its time-out.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  // Every aquirer polls again within 30 s of `from`: a request reaches the
  // host and the script connects again.
  void expectPolledAgain(int requests, int connections, Clock::time_point from, Child *console) {
    EXPECT_TRUE(kttest::eventually([&] { return host_.requests() > requests; }, kPollAgainMs, 100))
        << "no request reached the host again" << (console != nullptr ? "\n" + console->output() : "");
    EXPECT_TRUE(kttest::eventually([&] { return port_.connections() > connections; }, kPollAgainMs, 100))
        << "the script did not run again";
    EXPECT_LT(msSince(from), kPollAgainMs + 5000);
  }
  void expectNoStopFailure() {
    EXPECT_EQ(log_->count("StopAllAquirers failed to stop all Aquirers"), 0)
        << log_->matching("StopAllAquirers failed")[0];
    EXPECT_EQ(log_->count("did not end; its slots are freed"), 0);
    EXPECT_EQ(log_->count("Giving up waiting"), 0);
  }

  static constexpr int32_t kScriptTarget = 60;
  static constexpr int32_t kScriptAquirer = 6;
  DroppingHost host_;
  CountingPort port_;
  int32_t snmpAquirer_ = -1;
  int32_t snmpPrimary_ = -1;  // the SNMP aquirer's primary target
  int32_t snmpGraph_ = -1;    // and its graph
};

// SIGTERM of the service as the aquirer app, the console beside it: the
// service ends within the bound, hands the role over, and the console polls
// both aquirers within 30 s.
TEST_F(StopXproc, SigtermOfTheServiceEndsItsWaitsAndTheConsolePollsEveryAquirer) {
  auto service = startService(1);
  auto console = startConsole();
  waitUntilBothWait(0, 0);
  ASSERT_EQ(kttest::driver::state(*console)["aquirer"], "0");

  const int requests = host_.requests(), connections = port_.connections();
  const auto from = Clock::now();
  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(kStopBoundMs + 10000), 0) << service->output();
  EXPECT_LT(msSince(from), kStopBoundMs);
  expectNoStopFailure();
  expectPolledAgain(requests, connections, from, console.get());
  EXPECT_EQ(kttest::driver::state(*console)["aquirer"], "1");

  console->writeLine("quit");
  EXPECT_EQ(console->wait(60000), 0) << console->output();
}

// A person's change to the SNMP aquirer while its request waits out its
// 100 000 ms (the service polls, a console beside it): the Reload clicked in
// the Target List, and the community typed into the target's Properties, each
// reach the service's aquirer and its next request at once, not after the
// request's time-out, and end the waiting request without a failure.
TEST_F(StopXproc, APersonsChangeToAWaitingSnmpAquirerIsTakenAtOnce) {
  ASSERT_NE(snmpPrimary_, -1);
  ASSERT_NE(snmpGraph_, -1);
  auto service = startService(1);
  auto console = startConsole();
  waitUntilBothWait(0, 0);
  ASSERT_EQ(kttest::driver::state(*console)["aquirer"], "0");
  ASSERT_EQ(host_.community(), "public");

  // The Reload: a new request goes out at once.
  int requests = host_.requests();
  ASSERT_TRUE(console->writeLine("aquirer reload " + std::to_string(snmpPrimary_)));
  ASSERT_TRUE(console->waitForLine("aquirer clicked", 30000)) << console->output();
  auto from = Clock::now();
  EXPECT_TRUE(kttest::eventually([&] { return host_.requests() > requests; }, kChangeBoundMs + 20000, 50))
      << "no request after the reload";
  EXPECT_LT(msSince(from), kChangeBoundMs);

  // The community edited in Properties: the next request carries it at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // in the request again
  ASSERT_TRUE(console->writeLine("retitle " + std::to_string(snmpGraph_) + " community edited7"));
  ASSERT_TRUE(console->waitForLine("retitle end", 60000)) << console->output();
  from = Clock::now();
  EXPECT_TRUE(kttest::eventually([&] { return host_.community() == "edited7"; }, kChangeBoundMs + 20000, 50))
      << "the edited community did not reach the host: " << host_.community();
  EXPECT_LT(msSince(from), kChangeBoundMs);
  EXPECT_GE(log_->count("Reloading SNMP for Aquirer " + std::to_string(snmpAquirer_)), 2);
  // A request cut short by the change fails nothing: no time-out is said.
  EXPECT_EQ(log_->count("SNMP Request Timed-Out"), 0);

  console->writeLine("quit");
  EXPECT_EQ(console->wait(60000), 0) << console->output();
  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(kStopBoundMs + 10000), 0) << service->output();
}

// File > Exit of the console as the aquirer app, the service beside it:
// the console ends within the bound and the service polls both aquirers
// within 30 s. The service's own SIGTERM, as the last app, ends in the
// bound too.
TEST_F(StopXproc, FileExitOfTheConsoleEndsItsWaitsAndTheServicePollsEveryAquirer) {
  auto console = startConsole();
  ASSERT_EQ(kttest::driver::state(*console)["aquirer"], "1");
  auto service = startService(1);
  waitUntilBothWait(0, 0);

  const int requests = host_.requests(), connections = port_.connections();
  auto from = Clock::now();
  ASSERT_TRUE(console->writeLine("exit"));
  EXPECT_EQ(console->wait(kStopBoundMs + 30000), 0) << console->output();
  EXPECT_LT(msSince(from), kStopBoundMs);
  expectNoStopFailure();
  expectPolledAgain(requests, connections, from, nullptr);

  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // both wait again
  from = Clock::now();
  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(kStopBoundMs + 10000), 0) << service->output();
  EXPECT_LT(msSince(from), kStopBoundMs);
  expectNoStopFailure();
}

// kill -9 of the service as the aquirer app: the console takes over and
// polls both aquirers within 30 s; its own File > Exit, as the last app,
// then ends within the bound without a failure.
TEST_F(StopXproc, KilledServiceIsReplacedAndEveryAquirerPollsAgain) {
  auto service = startService(1);
  auto console = startConsole();
  waitUntilBothWait(0, 0);

  const int requests = host_.requests(), connections = port_.connections();
  const auto from = Clock::now();
  service->kill(SIGKILL);
  service->wait(10000);
  expectPolledAgain(requests, connections, from, console.get());
  EXPECT_EQ(kttest::driver::state(*console)["aquirer"], "1");

  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // both wait again
  const auto exitFrom = Clock::now();
  ASSERT_TRUE(console->writeLine("exit"));
  EXPECT_EQ(console->wait(kStopBoundMs + 30000), 0) << console->output();
  EXPECT_LT(msSince(exitFrom), kStopBoundMs);
  expectNoStopFailure();
}

// A web pipe server on this test's own socket that takes every request and
// answers none: a web image link's wait for its answer lasts its whole
// 60 s unless the thread's stop ends it.
class SilentWebPipe {
 public:
  explicit SilentWebPipe(const std::string &path) {
    platform::pipe::ServerOptions options;
    options.instances = platform::pipe::Instances::Unlimited;
    server_ = platform::pipe::Server::create(path, options);
    if (!server_.valid()) return;
    thread_ = std::thread([this] {
      while (!stop_) {
        auto p = std::make_unique<platform::pipe::Pipe>();
        if (server_.accept(p.get(), 100) != platform::pipe::Error::None) continue;
        std::vector<uint8_t> request;
        while (!stop_ && p->read(&request, 4096, 100) == platform::pipe::Error::WaitTimeout) {
        }
        if (!request.empty()) ++requests_;
        held_.push_back(std::move(p));  // kept open, never answered
      }
    });
  }
  ~SilentWebPipe() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool valid() const { return thread_.joinable(); }
  int requests() const { return requests_; }

 private:
  platform::pipe::Server server_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::vector<std::unique_ptr<platform::pipe::Pipe>> held_;
  std::thread thread_;
};

// File > Exit of the console as the aquirer app while its check script
// waits in a web image link for an answer that does not come (the link's
// service takes the request and says nothing): the console ends within the
// bound without a failure line, not after the link's 60 s.
TEST_F(StopXproc, FileExitOfTheConsoleEndsAWebImageLinksWaitForItsAnswer) {
  Child regsvr(kttest::binPath("ktregsvr"), {kttest::binPath("libLumerantV2.so")});
  ASSERT_EQ(regsvr.wait(60000), 0) << regsvr.output();
  const std::string pipe = root_.path() + "/silent-web";
  SilentWebPipe web(pipe);
  ASSERT_TRUE(web.valid());
  {
    platform::registry::Key key;
    ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::Machine, "SOFTWARE\\Keltrane\\WebInterface",
                                            key),
              platform::registry::Status::Success);
    key.writeString("PipePath", pipe);
  }
  // The check script: seen at the test's port, then a request to the web
  // image object's service.
  std::ofstream(root_.path() + "/home/ScriptsTargets/long_sleep.js", std::ios::binary)
      << "function TargetFunction(a1, a2, a3, a4, a5, a6) {\n"
         "  var s = new ActiveXObject('Quorvix.TCPSockets');\n"
         "  s.Open('127.0.0.1', "
      << port_.port()
      << ", 5);\n"
         "  s.Close();\n"
         "  var link = new ActiveXObject('LumerantV2.Link');\n"
         "  var wn = {}, wname = {}, wcount = {};\n"
         "  link.GetWorkspaces(wn, wname, wcount);\n"
         "  return 7;\n"
         "}\n";

  auto console = startConsole();
  ASSERT_EQ(kttest::driver::state(*console)["aquirer"], "1");
  ASSERT_TRUE(kttest::eventually([&] { return web.requests() > 0; }, 60000, 100))
      << "no request reached the web pipe\n" << console->output();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // in the link's wait

  const auto from = Clock::now();
  ASSERT_TRUE(console->writeLine("exit"));
  EXPECT_EQ(console->wait(kStopBoundMs + 60000), 0) << console->output();
  EXPECT_LT(msSince(from), kStopBoundMs);
  expectNoStopFailure();
  EXPECT_EQ(web.requests(), 1);
}

// The bytes of a summary file as the layout gives them: a 4-byte head (the
// newest record's index, 0-359), then 360 records of 24 bytes (an 8-byte
// time in seconds since 1970, a 16-byte sample).
struct SummaryBytes {
  bool whole = false;
  int32_t head = -1;
  int64_t newest = 0;
  ino_t inode = 0;
};
SummaryBytes readSummary(const std::string &path) {
  SummaryBytes b;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> f((std::istreambuf_iterator<char>(in)), {});
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) b.inode = st.st_ino;
  if (f.size() != 8644) return b;
  std::memcpy(&b.head, f.data(), 4);
  if (b.head < 0 || b.head >= 360) return b;
  std::memcpy(&b.newest, f.data() + 4 + 24 * b.head, 8);
  b.whole = true;
  return b;
}

// SIGTERM of the service while the disk of an alarm target's summary stops
// answering: the target's file was found damaged, so it is made anew, and the
// making hangs in open (held by this test) with the summary files' lock held
// (writing the records that waited for the file into it, or looking at what
// is at its path). The target's next record
// (its condition turns Critical when this test's port closes) waits for that
// lock when the stop comes. The service ends within moments, not when the
// disk answers, says that the file was not made, and logs no failure. Every
// other summary file is as the run before left it, and a restart reads each
// back (the same file goes on: one it could not trust would be made anew)
// and makes the one left out.
TEST_F(StopXproc, SigtermOfTheServiceEndsASummaryWriteWaitingForAHungDisk) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: this test may not hold the opens of a folder (fanotify)";
  std::optional<CountingPort> port(std::in_place);
  ASSERT_TRUE(port->valid());
  const int portNumber = port->port();
  // Target 60 becomes an alarm target: OK while the port takes its
  // connection (Open gives 0), Critical once it refuses (11 > 10).
  std::ofstream(root_.path() + "/home/ScriptsTargets/long_sleep.js", std::ios::binary)
      << "function TargetFunction(a1, a2, a3, a4, a5, a6) {\n"
         "  var s = new ActiveXObject('Quorvix.TCPSockets');\n"
         "  var r = s.Open('127.0.0.1', "
      << portNumber
      << ", 5);\n"
         "  s.Close();\n"
         "  return r;\n"
         "}\n";
  {
    config::TargetRecord r;
    ASSERT_EQ(config::ReadTargetRecord(kScriptTarget, r), 0);
    r.Role = 1;
    r.ValueKind = kSampleKindUInt64;
    r.RefreshRate = 1000;
    r.Timeout = 10000;
    r.WarningValue.SetInt32(5);
    r.CriticalValue.SetInt32(10);
    r.AlarmOperator = '>';
    ASSERT_EQ(config::WriteTargetRecord(kScriptTarget, r), platform::registry::Status::Success);
  }
  std::vector<std::string> files;
  for (int32_t id : {0, 1})
    for (uint8_t level : {1, 2, 3, 4}) files.push_back(summary::filePath(id, level));
  const std::string alarmFile = summary::filePath(kScriptTarget, summary::kAlarmLevel);

  // A first run makes every file.
  {
    auto service = startService(1);
    ASSERT_TRUE(kttest::eventually(
        [&] {
          for (const std::string &f : files)
            if (!readSummary(f).whole) return false;
          return readSummary(alarmFile).whole;
        },
        60000, 100))
        << "the first run did not make the summary files\n" << service->output();
    service->kill(SIGTERM);
    ASSERT_EQ(service->wait(kStopBoundMs + 10000), 0) << service->output();
  }
  std::vector<SummaryBytes> before;
  for (const std::string &f : files) before.push_back(readSummary(f));

  // The alarm target's file is damaged (cut short), and its folder's disk
  // stops answering the file-making thread once it has made the temporary
  // ".load" file (outside the lock): its next open is under the lock.
  ASSERT_EQ(::truncate(alarmFile.c_str(), 10), 0);
  std::mutex makersLock;
  std::vector<pid_t> makers;
  kttest::HeldOpens disk(summary::targetFolder(kScriptTarget), [&](pid_t thread, const std::string &name, off_t) {
    std::lock_guard<std::mutex> lock(makersLock);
    if (std::find(makers.begin(), makers.end(), thread) != makers.end()) return true;
    if (name.find(".load") != std::string::npos) makers.push_back(thread);
    return false;
  });
  ASSERT_TRUE(disk.valid()) << disk.why();

  auto service = startService(2);
  ASSERT_TRUE(kttest::eventually([&] { return disk.held() > 0; }, 60000, 100))
      << "the alarm target's file was not made anew\n" << service->output();
  const int connections = port->connections();
  ASSERT_TRUE(kttest::eventually([&] { return port->connections() > connections; }, 60000, 100))
      << "the script did not run";
  port.reset();  // refused from now on: the next round's condition is Critical
  // A round or two: its record of the change waits for its file, so the
  // change is not announced (that comes after the record).
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  ASSERT_EQ(log_->count("status changed from 'OK' to 'Critical'"), 0) << "the round's record did not wait";

  const auto from = Clock::now();
  service->kill(SIGTERM);
  const int code = service->wait(kStopBoundMs + 10000);
  const int took = msSince(from);
  std::printf("the service ended %d ms after SIGTERM\n", took);
  std::fflush(stdout);
  disk.release();  // the disk answers again: a service still waiting goes on
  EXPECT_EQ(code, 0) << "the service did not end while its summary write waited: " << service->wait(60000) << "\n"
                     << service->output();
  // Within a second on an idle machine; the bound leaves room for a loaded one.
  EXPECT_LT(took, kSummaryStopBoundMs) << "the stop waited for the summary write";
  expectNoStopFailure();
  EXPECT_EQ(log_->count("summary files were not made before the stop: the disk has not answered"), 1);
  EXPECT_FALSE(readSummary(alarmFile).whole) << "the held file was put in place";
  for (size_t i = 0; i < files.size(); ++i) {
    const SummaryBytes now = readSummary(files[i]);
    EXPECT_TRUE(now.whole) << files[i];
    EXPECT_EQ(now.inode, before[i].inode) << files[i];
  }

  // The restart reads every file back and makes the one left out.
  auto again = startService(3);
  ASSERT_TRUE(kttest::eventually([&] { return readSummary(alarmFile).whole; }, 60000, 100))
      << "the file left out was not made at the restart\n" << again->output();
  EXPECT_GT(readSummary(alarmFile).newest, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  for (size_t i = 0; i < files.size(); ++i) {
    const SummaryBytes now = readSummary(files[i]);
    EXPECT_TRUE(now.whole) << files[i];
    EXPECT_EQ(now.inode, before[i].inode) << files[i] << " was made anew at the restart";
    EXPECT_EQ(now.head, before[i].head) << files[i];
  }
  again->kill(SIGTERM);
  EXPECT_EQ(again->wait(kStopBoundMs + 10000), 0) << again->output();
  expectNoStopFailure();
}

}  // namespace
