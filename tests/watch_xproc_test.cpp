// What each program says while the aquirer app it relies on dies, hangs,
// comes back or hands over in order, between the real programs: the
// service (KeltraneService /debug) and the console through its own entry
// (ktconsoledriver, offscreen), polling a real snmpd on loopback, and a
// host that drops every request (a UDP socket on loopback) so that a round
// is always under way.
// - A take-over the watch handled is logged as what happened, at Info: no
//   Error line, neither in the program that takes over nor at the next
//   start after a kill.
// - A stall said by the service ends with its recovery line; a round of
//   the aquirer app that stood still (SIGSTOP) is not said stuck.
// - An orderly hand-over is said in the service's log; a service that did
//   not poll says on its stop that the console polls as before, at the
//   time it ended, however late the console notices.
// - A console started beside a service that hangs says so in its empty
//   window, and its Edit menu offers nothing until it has its workspaces.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/config/aquirer_lists.h"
#include "console/config/target_record.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "tests/console_driver_answers.h"
#include "tests/default_definition.h"
#include "tests/snmpd_fixture.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
using kttest::SnmpAgent;
using kttest::driver::answer;
using kttest::driver::state;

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
      char buffer[65536];
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0 && ::recv(fd_, buffer, sizeof buffer, 0) > 0) ++requests_;
      }
    });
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
  std::thread thread_;
};

// The stall thresholds of the programs this test starts (gone with it).
class StallTimes {
 public:
  StallTimes(int stallMs, int killMs) {
    setenv("KELTRANE_STALL_MS", std::to_string(stallMs).c_str(), 1);
    setenv("KELTRANE_STALL_KILL_MS", std::to_string(killMs).c_str(), 1);
  }
  ~StallTimes() {
    unsetenv("KELTRANE_STALL_MS");
    unsetenv("KELTRANE_STALL_KILL_MS");
  }
};

constexpr const char *kServiceUp = "ServiceExecutionThread: Service is up and running.";

class WatchXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::LoadDefaultDefinition();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(agent_.start()) << agent_.log();
    ASSERT_TRUE(host_.valid());
    agent_.setValues({{"1.0", "gauge", "40"}});
    // Target 0 (its aquirer) polls the agent every 300 ms; target 1, on an
    // aquirer of its own, asks the host that drops requests (1 s, two
    // tries: its rounds follow each other, one is always under way).
    int32_t workspace = 0;
    for (int32_t id : {0, 1}) {
      config::TargetRecord r;
      ASSERT_EQ(config::ReadTargetRecord(id, r), 0);
      r.SourceType = config::kSourceSnmp;
      r.ValueKind = kSampleKindUInt64;
      r.RefreshRate = 300;
      r.Timeout = 1000;
      config::SetText(r.Host, agent_.address().c_str());
      config::SetText(r.Community, "public");
      config::SetText(r.ObjectId, SnmpAgent::oid("1.0").c_str());
      ASSERT_EQ(config::WriteTargetRecord(id, r), platform::registry::Status::Success);
      agentAquirer_ = r.AquirerId;
      workspace = r.Workspace;
    }
    config::TargetRecord r;
    r.MasterId = -1;
    r.Workspace = workspace;
    r.Role = 0;
    r.GraphType = 1;
    r.HistorySize = 360;
    r.TargetId = kDroppedTarget;
    r.SourceType = config::kSourceSnmp;
    r.ValueKind = kSampleKindUInt64;
    r.RefreshRate = 1000;
    r.Timeout = 1000;
    r.AquirerId = kDroppedAquirer;
    r.GraphId = -1;
    config::SetText(r.Host, host_.address().c_str());
    config::SetText(r.Community, "public");
    config::SetText(r.ObjectId, ".1.3.6.1.2.1.1.3.0");
    config::SetText(r.Title, "dropped");
    ASSERT_EQ(config::WriteTargetRecord(kDroppedTarget, r), platform::registry::Status::Success);
    ASSERT_TRUE(config::AddTargetToThread(kDroppedAquirer, kDroppedTarget));
    platform::registry::Key key;
    ASSERT_EQ(platform::registry::openKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", key),
              platform::registry::Status::Success);
    const int32_t ids[2] = {agentAquirer_, kDroppedAquirer};
    key.writeBinary("ThreadIDs", ids, sizeof ids);
    key.writeDword("NumberThreads", 2);
  }

  std::unique_ptr<Child> startService(int n) {
    auto service = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
    EXPECT_TRUE(kttest::eventually([&] { return log_->count(kServiceUp) >= n; }, 30000, 100)) << service->output();
    return service;
  }
  static std::unique_ptr<Child> startConsole(const std::string &steps = "survive") {
    auto console = std::make_unique<Child>("ktconsoledriver", std::vector<std::string>{steps});
    if (steps == "survive") {
      EXPECT_TRUE(console->waitForLine("ready", 90000)) << console->output();
    }
    return console;
  }
  // Both aquirers poll: the agent's target has a sample newer than now, and
  // a request more reached the dropping host.
  void waitUntilPolled() {
    const int requests = host_.requests();
    ASSERT_TRUE(kttest::eventually([&] { return host_.requests() > requests; }, 30000, 100));
  }
  // The take-over is over: each aquirer of the program that polls now has
  // ended its first round and polls at its own rate (its own line says so),
  // and, with `console`, a line the console logs after that is in the log
  // (its lines of the take-over came before it).
  void waitTakenOver(size_t from, Child *console) {
    for (int32_t aquirer : {agentAquirer_, kDroppedAquirer}) {
      const std::string mode = "Aquirer " + std::to_string(aquirer) + " changing mode, ";
      EXPECT_TRUE(kttest::eventually(
          [&] {
            for (const std::string &l : linesSince(from, mode))
              if (l.find(", NewMode 0, ") != std::string::npos) return true;
            return false;
          },
          60000, 100))
          << mode << "\n" << joined(linesSince(from, ""));
    }
    if (console != nullptr) noteFrom(*console, "(Test) the take-over is over");
  }
  // A line the console logs now, waited for in the log: what the console
  // logged before it is there too.
  void noteFrom(Child &console, const std::string &text) {
    const std::string numbered = text + " " + std::to_string(++notes_);
    ASSERT_EQ(answer(console, "note " + numbered, "noted"), "noted") << console.output();
    ASSERT_TRUE(log_->waitFor(numbered, 30000)) << numbered;
  }
  // Every log line so far; a test looks at the lines after a mark.
  size_t mark() { return log_->matching("").size(); }
  std::vector<std::string> linesSince(size_t from, const std::string &text) {
    std::vector<std::string> all = log_->matching(""), out;
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].find(text) != std::string::npos) out.push_back(all[i]);
    return out;
  }
  static std::string joined(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &l : lines) out += l;
    return out;
  }
  // The Edit menu as the console shows it: command id -> enabled.
  static std::map<int, bool> editMenu(Child &console) {
    std::map<int, bool> out;
    if (!console.writeLine("edit")) return out;
    readEdit(console, out);
    return out;
  }
  static void readEdit(Child &console, std::map<int, bool> &out) {
    for (int i = 0; i < 100; ++i) {
      const std::string line = console.nextLine(30000);
      if (line.empty() || line == "edit end") break;
      int id = 0, enabled = 0;
      if (std::sscanf(line.c_str(), "edit %d enabled=%d", &id, &enabled) == 2 ||
          std::sscanf(line.c_str(), "help %d enabled=%d", &id, &enabled) == 2)
        out[id] = enabled != 0;
      else if (std::sscanf(line.c_str(), "editbar %d enabled=%d", &id, &enabled) == 2) out[-id] = enabled != 0;
    }
  }

  static constexpr int32_t kDroppedTarget = 61;
  static constexpr int32_t kDroppedAquirer = 7;
  SnmpAgent agent_;
  DroppingHost host_;
  int32_t agentAquirer_ = -1;
  int notes_ = 0;
};

// Undo, Cut, Copy, Paste, Delete, Select All on the Edit menu; the Edit
// tool bar's Copy, Cut and Paste buttons (negative).
constexpr int kUndo = 57643, kCut = 57635, kCopy = 57634, kPaste = 57637, kDelete = 32953, kSelectAll = 32890;
constexpr int kCopyButton = -32884, kCutButton = -32885, kPasteButton = -32886;
// Help Manual and About on the Help menu.
constexpr int kHelpManual = 32951, kAbout = 57664;

// kill -9 of the service as the aquirer app beside the console: the
// console takes over and its log says so at Info, the outage and who polls
// now, without an Error line. kill -9 of the console as the aquirer app
// beside a service: the service says the same in its log. The service
// killed alone: its next start takes the dead run up without an Error line.
TEST_F(WatchXproc, AKilledAquirerAppIsTakenOverAndSaidAtInfoWithoutAnError) {
  auto service = startService(1);
  auto console = startConsole();
  waitUntilPolled();
  ASSERT_EQ(state(*console)["aquirer"], "0");

  size_t from = mark();
  service->kill(SIGKILL);
  service->wait(10000);
  ASSERT_TRUE(log_->waitFor(": this console polls now.", 30000)) << console->output();
  waitUntilPolled();
  // The pipes' lines of the take-over come before its end.
  waitTakenOver(from, console.get());
  EXPECT_EQ(linesSince(from, "Error\t"), std::vector<std::string>{}) << joined(linesSince(from, ""));
  const std::vector<std::string> ended = linesSince(from, "Polling stopped at ");
  ASSERT_EQ(ended.size(), 1u) << joined(ended);
  EXPECT_EQ(ended[0].rfind("Info\t", 0), 0u) << ended[0];
  EXPECT_NE(ended[0].find(": the service (KeltraneService) ended."), std::string::npos) << ended[0];
  EXPECT_EQ(linesSince(from, "CleanAppList: Aquirer App is dead !!!").size(), 1u);
  EXPECT_EQ(state(*console)["aquirer"], "1");

  // The service again beside the console, which polls; then the console
  // killed: the service takes over and its log says what happened.
  service = startService(2);
  const std::string consolePid = std::to_string(console->pid());
  from = mark();
  console->kill(SIGKILL);
  console->wait(10000);
  ASSERT_TRUE(log_->waitFor(": this program, the service (KeltraneService) (pid " + std::to_string(service->pid()) +
                                "), polls now.",
                            30000))
      << service->output() << joined(linesSince(from, ""));
  waitUntilPolled();
  waitTakenOver(from, nullptr);
  EXPECT_EQ(linesSince(from, "Error\t"), std::vector<std::string>{}) << joined(linesSince(from, ""));
  const std::vector<std::string> said = linesSince(from, "Polling stopped at ");
  ASSERT_EQ(said.size(), 1u) << joined(said);
  EXPECT_EQ(said[0].rfind("Info\t", 0), 0u) << said[0];
  EXPECT_NE(said[0].find(": the aquirer app, the console (Keltrane) (pid " + consolePid + "), ended."),
            std::string::npos)
      << said[0];

  // The service alone, killed; started again, it takes the dead run up.
  service->kill(SIGKILL);
  service->wait(10000);
  from = mark();
  service = startService(3);
  waitUntilPolled();
  EXPECT_EQ(linesSince(from, "Error\t"), std::vector<std::string>{}) << joined(linesSince(from, ""));
  EXPECT_EQ(linesSince(from, "CleanAppList: Aquirer App is dead !!!").size(), 1u) << joined(linesSince(from, ""));

  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(30000), 0) << service->output();
}

// The console polls as the aquirer app and stands still (SIGSTOP) for
// longer than its rounds may take, but less than the service's kill time:
// the service says the stall, and when the console runs again (SIGCONT) it
// says that it answers again. The console's round that stood still is not
// said stuck. Then File > Exit of the console hands the role over, which
// the service's log says too.
TEST_F(WatchXproc, AStallEndsWithItsRecoveryLineAndARoundThatStoodStillIsNotStuck) {
  // Said after 3 s, ended only after 10 minutes.
  StallTimes times(3000, 600000);
  auto console = startConsole();
  ASSERT_EQ(state(*console)["aquirer"], "1");
  auto service = startService(1);
  waitUntilPolled();
  const std::string pid = std::to_string(console->pid());

  const size_t from = mark();
  console->kill(SIGSTOP);
  EXPECT_TRUE(log_->waitFor("), does not answer; nothing polls.", 30000)) << service->output();
  const std::vector<std::string> stalled = linesSince(from, "Polling stalled since ");
  ASSERT_EQ(stalled.size(), 1u) << joined(stalled);
  EXPECT_NE(stalled[0].find(": the aquirer app, the console (Keltrane) (pid " + pid + "), does not answer"),
            std::string::npos)
      << stalled[0];
  // The standstill itself, the case under test (no state of a stopped
  // process marks it): longer than the round of the dropping host's aquirer
  // may take (2 s of requests and a margin of 30 s).
  std::this_thread::sleep_for(std::chrono::seconds(36));
  console->kill(SIGCONT);
  EXPECT_TRUE(log_->waitFor(": the aquirer app, the console (Keltrane) (pid " + pid + "), answers again.", 30000))
      << service->output();
  const std::vector<std::string> again = linesSince(from, "answers again.");
  ASSERT_EQ(again.size(), 1u) << joined(again);
  EXPECT_EQ(again[0].rfind("Info\t", 0), 0u) << again[0];
  EXPECT_NE(again[0].find("Polling resumed at "), std::string::npos) << again[0];
  // The console polls on: a few rounds later (three more requests to the
  // host that drops them, one a second), and once a line the console logs
  // after them is in the log, none of its aquirers was said stuck. (Its
  // first heartbeat after the stop checked its rounds before it told the
  // service that it answers again.)
  for (int round = 0; round < 3; ++round) waitUntilPolled();
  noteFrom(*console, "(Test) the console polled on");
  EXPECT_EQ(linesSince(from, " is stuck: its round began at "), std::vector<std::string>{})
      << joined(linesSince(from, ""));
  EXPECT_EQ(state(*console)["aquirer"], "1");

  // File > Exit: the console hands the role over in order.
  const size_t exitFrom = mark();
  ASSERT_TRUE(console->writeLine("exit"));
  EXPECT_EQ(console->wait(60000), 0) << console->output();
  EXPECT_TRUE(log_->waitFor("; the console (Keltrane) handed it over in order.", 30000))
      << joined(linesSince(exitFrom, ""));
  const std::vector<std::string> handed = linesSince(exitFrom, "handed it over in order.");
  ASSERT_EQ(handed.size(), 1u) << joined(handed);
  EXPECT_NE(handed[0].find("The aquirer app is now this program, the service (KeltraneService) (pid " +
                           std::to_string(service->pid()) + "); the console (Keltrane) handed it over in order."),
            std::string::npos)
      << handed[0];
  EXPECT_EQ(linesSince(exitFrom, "Polling stopped"), std::vector<std::string>{});

  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(30000), 0) << service->output();
}

// The console polls; a service joins beside it and stops by order: it
// handed nothing on, and the console's notice says it polls as before.
TEST_F(WatchXproc, AServiceThatDidNotPollSaysOnItsStopThatTheConsolePollsAsBefore) {
  auto console = startConsole();
  ASSERT_EQ(state(*console)["aquirer"], "1");
  auto service = startService(1);
  // The console's watch sees the service in the table.
  EXPECT_TRUE(kttest::eventually([&] { return state(*console)["service"] == "1"; }, 30000, 250))
      << "the console's watch never saw the service";
  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(30000), 0) << service->output();
  std::string news;
  EXPECT_TRUE(kttest::eventually(
      [&] {
        news = state(*console)["ended"];
        return news.find("The service stopped at ") != std::string::npos;
      },
      30000, 250))
      << news;
  EXPECT_NE(news.find("; this console polls as before."), std::string::npos) << news;
  EXPECT_EQ(news.find("polls now"), std::string::npos) << news;
  EXPECT_EQ(state(*console)["aquirer"], "1");

  console->writeLine("quit");
  EXPECT_EQ(console->wait(60000), 0) << console->output();
}

// The service beside the polling console stops by order while the console
// is held (SIGSTOP) and can notice it only seconds after: the time the
// console says and logs is when the service ended (read in the real log
// against the process's real end), not when the console noticed. A console
// that said the time it noticed was off by its check's period and more.
TEST_F(WatchXproc, TheServicesStopIsSaidAtTheTimeItEndedNotWhenTheConsoleNoticed) {
  auto console = startConsole();
  ASSERT_EQ(state(*console)["aquirer"], "1");
  auto service = startService(1);
  ASSERT_TRUE(kttest::eventually([&] { return state(*console)["service"] == "1"; }, 30000, 250))
      << "the console's watch never saw the service";
  const size_t from = mark();

  console->kill(SIGSTOP);
  const int64_t asked = platform::clock::wallTime();
  service->kill(SIGTERM);
  const int status = service->wait(30000);
  const int64_t ended = platform::clock::wallTime();
  // The console wakes well after: what it notices now is seconds late.
  std::this_thread::sleep_for(std::chrono::seconds(4));
  console->kill(SIGCONT);
  ASSERT_EQ(status, 0) << service->output();

  const std::string told = "The service stopped at ";
  ASSERT_TRUE(log_->waitFor(told, 30000)) << joined(linesSince(from, ""));
  const std::vector<std::string> lines = linesSince(from, told);
  ASSERT_EQ(lines.size(), 1u) << joined(lines);
  EXPECT_EQ(lines[0].rfind("Info\t", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("; this console polls as before."), std::string::npos) << lines[0];
  bool atTheEnd = false;
  std::string between;
  for (int64_t at = asked; at <= ended; ++at) {
    const std::string said = told + platform::clock::timeText(at) + " " + platform::clock::shortDate(at) + ";";
    between += said + "\n";
    atTheEnd = atTheEnd || lines[0].find(said) != std::string::npos;
  }
  EXPECT_TRUE(atTheEnd) << lines[0] << "\nnone of:\n" << between;

  console->writeLine("quit");
  EXPECT_EQ(console->wait(60000), 0) << console->output();
}

// The service polls and hangs (SIGSTOP) before a console starts: the
// console's window says that it waits for the service, which does not
// answer, and when it would be ended; Undo, Cut, Copy and the other editing
// commands are off in the Edit menu and on the tool bar while there is no
// workspace, while the Help menu's Help Manual and About are on. Once the
// service is ended and the console polls, the window shows its workspace
// and the Edit menu offers what applies again.
TEST_F(WatchXproc, AConsoleBesideAHungServiceSaysItWaitsAndOffersNoEditing) {
  StallTimes times(3000, 8000);
  auto service = startService(1);
  waitUntilPolled();
  service->kill(SIGSTOP);
  const std::string pid = std::to_string(service->pid());

  setenv("KELTRANE_AQUIRER_WAIT_MS", "6000", 1);
  auto console = startConsole("joining,survive");
  unsetenv("KELTRANE_AQUIRER_WAIT_MS");
  // The step's lines: "waiting TEXT", "waiting-ink N", then the menu's.
  std::string waiting;
  int inked = -1;
  for (int i = 0; i < 200 && inked < 0; ++i) {
    const std::string line = console->nextLine(90000);
    if (line.empty()) break;
    if (line.rfind("waiting ", 0) == 0) waiting = line.substr(8);
    if (line.rfind("waiting-ink ", 0) == 0) inked = std::stoi(line.substr(12));
  }
  ASSERT_FALSE(waiting.empty()) << console->output();
  EXPECT_NE(waiting.find("Waiting for the aquirer app, the service (KeltraneService) (pid " + pid +
                         "): it has not answered since "),
            std::string::npos)
      << waiting;
  EXPECT_NE(waiting.find("If it stays silent, it is ended at about "), std::string::npos) << waiting;
  EXPECT_GT(inked, 200) << "the waiting text is not drawn (joining.png)";
  std::map<int, bool> edit;
  readEdit(*console, edit);
  ASSERT_FALSE(edit.empty()) << console->output();
  for (int id : {kUndo, kCut, kCopy, kPaste, kDelete, kSelectAll, kCopyButton, kCutButton, kPasteButton}) {
    ASSERT_EQ(edit.count(id), 1u) << id << "\n" << console->output();
    EXPECT_FALSE(edit[id]) << id;
  }
  for (int id : {kHelpManual, kAbout}) {
    ASSERT_EQ(edit.count(id), 1u) << id << "\n" << console->output();
    EXPECT_TRUE(edit[id]) << id;
  }

  // The service is ended, the console takes over and shows its workspace.
  EXPECT_TRUE(log_->waitFor("AquirerWatch: ending the aquirer app, the service (KeltraneService) (pid " + pid + ")",
                            60000))
      << console->output();
  service->wait(10000);
  ASSERT_TRUE(console->waitForLine("ready", 90000)) << console->output();
  EXPECT_EQ(state(*console)["aquirer"], "1");
  waitUntilPolled();
  // The hang and its end are failures, said as Errors; the take-over that
  // mended them is not (the pipes to the hung service, its death, the
  // start of polling here).
  for (const std::string &line : linesSince(0, "Error\t"))
    if (line.find("Polling stalled since ") == std::string::npos &&
        line.find("AquirerWatch: ending the aquirer app") == std::string::npos)
      ADD_FAILURE() << line;
  edit = editMenu(*console);
  ASSERT_FALSE(edit.empty()) << console->output();
  // Nothing is selected: Select All applies now, Cut and Copy do not.
  EXPECT_TRUE(edit[kSelectAll]);
  EXPECT_FALSE(edit[kCut]);
  EXPECT_EQ(answer(*console, "shot watch_joined", "shot "), "shot watch_joined");

  console->writeLine("quit");
  EXPECT_EQ(console->wait(60000), 0) << console->output();
}

}  // namespace
