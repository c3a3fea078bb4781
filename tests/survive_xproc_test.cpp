// Polling survives the end of the aquirer app, between the real programs: the
// default definition's processor and memory targets polled over SNMP from a
// real snmpd on loopback, KeltraneService as the aquirer app and the console
// through its own entry (ktconsoledriver, offscreen). kill -9 of the service:
// the console takes over within a check period, stores new samples within
// 15 s, keeps and shows the samples from before, says what happened, and its
// target list says what runs. The service started again joins beside it
// without a second aquirer app, and polling goes on without a gap. A service
// that stands still (SIGSTOP) is said stalled, ended and replaced; one killed
// as the console starts is replaced without a box; one that ended beside the
// console that polls leaves the app table.
// Every program killed and started again: each graph draws its samples from
// before, a target taken off meanwhile has its ring freed and one whose
// history size changed starts a new ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/config/aquirer_lists.h"
#include "console/config/target_record.h"
#include "core/map_slots.h"
#include "core/map_state.h"
#include "core/shared_app_table.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/shm.h"
#include "tests/console_driver_answers.h"
#include "tests/default_definition.h"
#include "tests/snmpd_fixture.h"
#include "tests/x_display.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
using kttest::SnmpAgent;
using kttest::driver::answer;
using kttest::driver::ring;
using kttest::driver::state;

// Graph 0 plots target 0 in this colour (the definition's processor graph).
constexpr const char *kGraph0Colour = "0000C0";

class SurviveXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::LoadDefaultDefinition();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(agent_.start()) << agent_.log();
    agent_.setValues({{"1.0", "gauge", "40"}, {"2.0", "gauge", "60"}});
    // Targets 0 and 1 (aquirer 0) become SNMP gauges of the agent, polled
    // every 300 ms.
    for (int32_t id : {0, 1}) {
      config::TargetRecord r;
      ASSERT_EQ(config::ReadTargetRecord(id, r), 0);
      r.SourceType = config::kSourceSnmp;
      r.ValueKind = kSampleKindUInt64;
      r.RefreshRate = 300;
      r.Timeout = 1000;
      config::SetText(r.Host, agent_.address().c_str());
      config::SetText(r.Community, "public");
      config::SetText(r.ObjectId, SnmpAgent::oid(id == 0 ? "1.0" : "2.0").c_str());
      ASSERT_EQ(config::WriteTargetRecord(id, r), platform::registry::Status::Success);
    }
  }

  static int before(const std::vector<uint32_t> &ticks, uint32_t tick) {
    int n = 0;
    for (uint32_t t : ticks) n += static_cast<int32_t>(t - tick) < 0;
    return n;
  }
  static int after(const std::vector<uint32_t> &ticks, uint32_t tick) {
    int n = 0;
    for (uint32_t t : ticks) n += static_cast<int32_t>(t - tick) > 0;
    return n;
  }
  // The rows of the target list: id -> "STATE|INFO".
  static std::map<int32_t, std::string> rows(Child &console) {
    std::map<int32_t, std::string> out;
    if (!console.writeLine("rows")) return out;
    for (int i = 0; i < 200; ++i) {
      const std::string line = console.nextLine(30000);
      if (line.empty() || line == "rows end") break;
      if (line.rfind("row ", 0) != 0) continue;
      const size_t space = line.find(' ', 4);
      out[std::stoi(line.substr(4, space - 4))] = line.substr(space + 1);
    }
    return out;
  }

  // The columns of graph `g` that hold a pixel of `colour`, left to right.
  static std::vector<int> columns(Child &console, int g, const std::string &colour) {
    const std::string head = "columns " + std::to_string(g) + " ";
    const std::string line = answer(console, head + colour, head);
    std::vector<int> xs;
    const size_t at = line.find(" x=");
    if (at == std::string::npos) return xs;
    std::istringstream in(line.substr(at + 3));
    std::string x;
    while (std::getline(in, x, ','))
      if (!x.empty()) xs.push_back(std::stoi(x));
    return xs;
  }
  // The global slot that names target `id` (running or keeping its ring) in
  // the map of the table's map id, -1 when none does.
  static int slotOf(int32_t id) {
    SharedAppTable *t = GetSharedAppTable();
    platform::shm::SharedMap global = platform::shm::SharedMap::open(ktcore::maps::globalMapName(t->MapId));
    if (!global.valid()) return -1;
    const auto *slots = static_cast<const GlobalMapSlot *>(global.data());
    const int n = std::min<int>(t->MaxGlobalSize, static_cast<int>(global.size() / sizeof(GlobalMapSlot)));
    for (int i = 0; i < n; ++i)
      if (slots[i].TargetId == id || slots[i].FreedTargetId == id) return i;
    return -1;
  }
  // Whether slot `seq` has a ring in the pool of map id `mapId`.
  static bool ringThere(int seq, int32_t mapId) {
    platform::shm::SlabPool pool = platform::shm::SlabPool::open(ktcore::maps::historyPoolName(mapId), 1);
    return pool.open(ktcore::maps::historyRingName(seq, mapId)).valid();
  }
  // The service and the console, started as a person starts them; the
  // service is the aquirer app (the `n`th start of it in this test).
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
  // Both killed as a crash or the machine's out-of-memory killer ends them.
  static void killAll(std::unique_ptr<Child> &service, std::unique_ptr<Child> &console) {
    console->kill(SIGKILL);
    service->kill(SIGKILL);
    console->wait(10000);
    service->wait(10000);
  }

  SnmpAgent agent_;
};

TEST_F(SurviveXproc, KilledServiceIsReplacedByTheConsoleThatKeepsTheHistoryAndSaysSo) {
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  Child console("ktconsoledriver", {"survive"});
  ASSERT_TRUE(console.waitForLine("ready", 90000)) << console.output();

  // The service polls the agent; the console's graphs read the samples.
  ASSERT_TRUE(kttest::eventually([&] { return ring(console, 0).size() >= 10; }, 30000, 250)) << console.output();
  EXPECT_EQ(state(console)["aquirer"], "0");
  EXPECT_EQ(rows(console)[0].substr(0, 8), "Running|");

  const uint32_t killed = platform::clock::coarseTickCount();
  service.kill(SIGKILL);
  service.wait(10000);

  // Within 15 s the console took over and new samples are stored; the
  // samples from before the kill are still there for the graphs.
  std::vector<uint32_t> ticks;
  EXPECT_TRUE(kttest::eventually(
      [&] {
        ticks = ring(console, 0);
        return after(ticks, killed) >= 3;
      },
      15000, 250))
      << console.output();
  EXPECT_GE(before(ticks, killed), 10);
  EXPECT_TRUE(log_->waitFor(
      ": the service (KeltraneService) ended.", 5000));
  EXPECT_TRUE(log_->waitFor(": this console polls now.",
                            5000));
  EXPECT_TRUE(log_->waitFor("CleanAppList: Aquirer App is dead !!!", 5000));

  std::map<std::string, std::string> seen = state(console);
  EXPECT_EQ(seen["aquirer"], "1");
  EXPECT_EQ(seen["notice"], "");  // polling goes on: the notice is down
  EXPECT_EQ(seen["polled"], "1");
  // The outage stays on the status bar beside the line of who took over.
  EXPECT_NE(seen["ended"].find(": this console polls now."),
            std::string::npos)
      << seen["ended"];
  // The rows say what runs now: the console's aquirers.
  const std::map<int32_t, std::string> now = rows(console);
  ASSERT_EQ(now.count(0), 1u) << console.output();
  EXPECT_EQ(now.at(0).substr(0, 8), "Running|");
  // The processor graph draws its curve (history and new samples).
  EXPECT_TRUE(kttest::eventually(
      [&] {
        const std::string p = answer(console, std::string("pixels 0 ") + kGraph0Colour, "pixels 0 ");
        return p.size() > 9 && std::stoi(p.substr(9)) > 0;
      },
      10000, 250));
  EXPECT_EQ(answer(console, "shot survive_console_took_over", "shot "), "shot survive_console_took_over");

  // The service again: it joins beside the console, which stays the one
  // aquirer app, and polling goes on without a gap.
  const uint32_t restarted = platform::clock::coarseTickCount();
  Child again("KeltraneService", {"/debug"});
  ASSERT_TRUE(kttest::eventually(
      [&] { return log_->count("ServiceExecutionThread: Service is up and running.") >= 2; }, 30000, 100))
      << again.output();
  SharedAppTable *t = GetSharedAppTable();
  EXPECT_EQ(t->DllCount, 2);
  EXPECT_EQ(state(console)["aquirer"], "1");
  EXPECT_EQ(log_->count("Startup: Starting, App: 0xffffffff RecoveryReq: 1"), 0);
  platform::clock::sleepMs(3000);
  ticks = ring(console, 0);
  ASSERT_GE(after(ticks, restarted), 5);
  // Newest first: no two samples since the restart lie more than 2 s apart.
  for (size_t i = 0; i + 1 < ticks.size() && static_cast<int32_t>(ticks[i + 1] - restarted) > 0; ++i)
    EXPECT_LT(ticks[i] - ticks[i + 1], 2000u) << i;
  EXPECT_GE(before(ticks, killed), 10);

  console.writeLine("quit");
  EXPECT_EQ(console.wait(60000), 0) << console.output();
  again.kill(SIGTERM);
  EXPECT_EQ(again.wait(30000), 0) << again.output();
}

// An orderly stop of the service (SIGINT) hands the role to the console:
// no outage is reported, the console polls on, and its graphs keep the
// samples the service stored.
TEST_F(SurviveXproc, AServiceStoppedInOrderHandsOverAndTheGraphsKeepTheirHistory) {
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  Child console("ktconsoledriver", {"survive"});
  ASSERT_TRUE(console.waitForLine("ready", 90000)) << console.output();
  ASSERT_TRUE(kttest::eventually([&] { return ring(console, 0).size() >= 10; }, 30000, 250)) << console.output();

  const uint32_t stopped = platform::clock::coarseTickCount();
  service.kill(SIGINT);
  EXPECT_EQ(service.wait(30000), 0) << service.output();
  std::vector<uint32_t> ticks;
  EXPECT_TRUE(kttest::eventually(
      [&] {
        ticks = ring(console, 0);
        return after(ticks, stopped) >= 3;
      },
      30000, 250))
      << console.output();
  EXPECT_GE(before(ticks, stopped), 10);
  EXPECT_EQ(state(console)["aquirer"], "1");
  EXPECT_TRUE(log_->waitFor("The aquirer app is now this console (it was the service (KeltraneService)).", 10000));
  EXPECT_EQ(log_->count("Polling stopped"), 0);
  EXPECT_EQ(state(console)["notice"], "");

  console.writeLine("quit");
  EXPECT_EQ(console.wait(60000), 0) << console.output();
}

// The stall thresholds of the programs this test starts, shortened from 15 s
// and 60 s so the test need not wait minutes; gone with the test.
class ShortStallTimes {
 public:
  ShortStallTimes(int stallMs, int killMs) {
    setenv("KELTRANE_STALL_MS", std::to_string(stallMs).c_str(), 1);
    setenv("KELTRANE_STALL_KILL_MS", std::to_string(killMs).c_str(), 1);
  }
  ~ShortStallTimes() {
    unsetenv("KELTRANE_STALL_MS");
    unsetenv("KELTRANE_STALL_KILL_MS");
  }
};

// The service hangs (SIGSTOP) while it holds the aquirer role: its process
// lives, nothing polls. The console says it is stalled (the notice, the
// tabs, the target list's rows), ends it once it stays silent, takes over,
// and the service's wake (SIGCONT) brings no second poller.
TEST_F(SurviveXproc, AServiceThatStandsStillIsSaidStalledThenEndedAndReplaced) {
  ShortStallTimes times(3000, 8000);
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  Child console("ktconsoledriver", {"survive"});
  ASSERT_TRUE(console.waitForLine("ready", 90000)) << console.output();
  ASSERT_TRUE(kttest::eventually([&] { return ring(console, 0).size() >= 10; }, 30000, 250)) << console.output();
  EXPECT_EQ(rows(console)[0].substr(0, 8), "Running|");

  const uint32_t stopped = platform::clock::coarseTickCount();
  service.kill(SIGSTOP);
  const std::string stalled = "Polling stalled since ";
  const std::string stalledTail = ": the service (pid " + std::to_string(service.pid()) + ") hangs; nothing polls.";
  std::map<std::string, std::string> seen;
  ASSERT_TRUE(kttest::eventually(
      [&] {
        seen = state(console);
        return seen["notice"].find(stalled) != std::string::npos;
      },
      30000, 500))
      << seen["notice"] << "\n" << console.output();
  EXPECT_EQ(seen["polled"], "0");
  EXPECT_EQ(seen["aquirer"], "0");
  // The facts first, read whole in its row at the window's 1024 pixels:
  // the text measured in the pane's font fits the row's room.
  EXPECT_EQ(seen["notice"].rfind(stalled, 0), 0u) << seen["notice"];
  EXPECT_NE(seen["notice"].find(stalledTail), std::string::npos) << seen["notice"];
  EXPECT_EQ(seen["width"], "1024");
  EXPECT_EQ(seen["shown"], seen["notice"]);
  int width = 0, room = 0;
  ASSERT_EQ(std::sscanf(seen["fits"].c_str(), "%d/%d", &width, &room), 2) << seen["fits"];
  EXPECT_LE(width, room) << seen["fits"] << " " << seen["notice"];
  EXPECT_GT(width, 300) << seen["fits"];
  EXPECT_TRUE(log_->waitFor(stalled, 5000));
  // The target list refreshes a row at a time.
  EXPECT_TRUE(kttest::eventually([&] { return rows(console)[0].substr(0, 8) == "Stalled|"; }, 15000, 0))
      << rows(console)[0];
  EXPECT_EQ(answer(console, "shot stall_notice", "shot "), "shot stall_notice");

  // Silent for the kill time more: the console ends it and takes over.
  std::vector<uint32_t> ticks;
  ASSERT_TRUE(kttest::eventually(
      [&] {
        ticks = ring(console, 0);
        return after(ticks, stopped) >= 3;
      },
      90000, 500))
      << console.output();
  EXPECT_TRUE(log_->waitFor("AquirerWatch: ending the aquirer app, the service (KeltraneService) (pid " +
                                std::to_string(service.pid()) + "): it has not answered for ",
                            5000));
  EXPECT_TRUE(log_->waitFor(": this console polls now.",
                            10000));
  service.kill(SIGCONT);
  service.wait(10000);
  seen = state(console);
  EXPECT_EQ(seen["aquirer"], "1");
  EXPECT_EQ(seen["notice"], "");
  EXPECT_EQ(seen["polled"], "1");
  EXPECT_EQ(rows(console)[0].substr(0, 8), "Running|");

  // One poller: over 4 s at 300 ms a round, about 13 samples, each once
  // (two pollers would store about 26). The ring is read newest first
  // until it wraps to older samples.
  const uint32_t from = platform::clock::coarseTickCount();
  platform::clock::sleepMs(4000);
  ticks = ring(console, 0);
  size_t fresh = 0;
  while (fresh < ticks.size() && static_cast<int32_t>(ticks[fresh] - from) > 0 &&
         (fresh == 0 || static_cast<int32_t>(ticks[fresh - 1] - ticks[fresh]) > 0))
    ++fresh;
  EXPECT_GE(fresh, 8u);
  EXPECT_LE(fresh, 17u);
  for (size_t i = 0; i + 1 < ticks.size() && static_cast<int32_t>(ticks[i + 1] - stopped) > 0; ++i)
    EXPECT_NE(ticks[i], ticks[i + 1]) << i;
  EXPECT_GE(before(ticks, stopped), 10);

  console.writeLine("quit");
  EXPECT_EQ(console.wait(60000), 0) << console.output();
}

// A host on loopback that answers through the agent until told to stop,
// then reads and drops every request: a host that stops answering.
class UdpRelay {
 public:
  explicit UdpRelay(int agentPort) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    front_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (front_ < 0 || ::bind(front_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return;
    socklen_t len = sizeof a;
    ::getsockname(front_, reinterpret_cast<sockaddr *>(&a), &len);
    port_ = ntohs(a.sin_port);
    back_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in agent{};
    agent.sin_family = AF_INET;
    agent.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    agent.sin_port = htons(static_cast<uint16_t>(agentPort));
    if (back_ < 0 || ::connect(back_, reinterpret_cast<sockaddr *>(&agent), sizeof agent) != 0) return;
    thread_ = std::thread([this] { run(); });
  }
  ~UdpRelay() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (front_ >= 0) ::close(front_);
    if (back_ >= 0) ::close(back_);
  }
  bool valid() const { return thread_.joinable(); }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  void setAnswering(bool on) { answering_ = on; }
  int dropped() const { return dropped_; }

 private:
  void run() {
    sockaddr_in client{};
    socklen_t clientLen = 0;
    char buffer[65536];
    while (!stop_) {
      pollfd fds[2] = {{front_, POLLIN, 0}, {back_, POLLIN, 0}};
      if (::poll(fds, 2, 100) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        clientLen = sizeof client;
        const ssize_t n = ::recvfrom(front_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&client), &clientLen);
        if (n > 0 && answering_) ::send(back_, buffer, static_cast<size_t>(n), 0);
        else if (n > 0) ++dropped_;
      }
      if (fds[1].revents & POLLIN) {
        const ssize_t n = ::recv(back_, buffer, sizeof buffer, 0);
        if (n > 0 && answering_ && clientLen > 0)
          ::sendto(front_, buffer, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr *>(&client), clientLen);
      }
    }
  }

  int front_ = -1;
  int back_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> answering_{true};
  std::atomic<int> dropped_{0};
  std::thread thread_;
};

// The slow hosts, as a person meets them: the service on an empty
// definition, the console through its own entry on a display of the test's
// own with a window manager (Xvfb, openbox), and the targets made through
// the console's Add Graph wizard by a person's input, each on a new aquirer
// of its own: they are the only aquirers that run. The agent's object is
// reached through a relay on loopback that can stop answering.
class SurviveSlowHost : public SurviveXproc {
 protected:
  void SetUp() override {
    display_ = std::make_unique<kttest::XDisplay>();
    if (!display_->missing().empty()) GTEST_SKIP() << display_->missing() << " needed";
    ASSERT_TRUE(display_->valid()) << "no display with a window manager";
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    // The walk sees the system group and the object only.
    const std::string o = kObject;
    agent_.setExtraConfig("view ktwiz included .1.3.6.1.2.1.1\n"
                          "view ktwiz included " + o + "\n"
                          "rocommunity kt-wiz 127.0.0.1 -V ktwiz\n"
                          "override " + o + " integer 40\n");
    ASSERT_TRUE(agent_.start("kt-unused")) << agent_.log();
  }
  void TearDown() override {
    XprocTest::TearDown();
    display_.reset();
  }
  // A graph of the agent's object on `host`, polled every 300 ms at the
  // longest time-out the wizard and the Properties grid take (100 000 ms,
  // two tries), made through the Add Graph wizard.
  static kttest::driver::MadeGraph addSnmpGraph(Child &console, const std::string &host) {
    return kttest::driver::addGraph(console, "30 30 snmp " + host + " kt-wiz " + kObject + " 300 100000 Slow host");
  }

  static constexpr const char *kObject = ".1.3.6.1.4.1.8072.9999.9998.1.0";
  std::unique_ptr<kttest::XDisplay> display_;
};

// The only running aquirer polls a host that stops answering, at the
// longest time-out (100 000 ms, two tries): its round waits minutes, and
// that is no stall. The aquirer app's heartbeat goes on, so the console
// (its watch at the short thresholds of 3 s and 8 s more, which a
// round-counting watch would pass after 3 s) says nothing stalled and ends
// nothing; the service stays the aquirer app.
TEST_F(SurviveSlowHost, AHostThatStopsAnsweringAtTheLongestTimeOutIsNoStall) {
  ShortStallTimes times(3000, 8000);
  UdpRelay host(agent_.port());
  ASSERT_TRUE(host.valid());
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  Child console("ktconsoledriver", {"survive"});
  ASSERT_TRUE(console.waitForLine("ready", 90000)) << console.output();
  ASSERT_EQ(answer(console, "firstrun", "firstrun ", 60000), "firstrun closed") << console.output();
  const kttest::driver::MadeGraph made = addSnmpGraph(console, host.address());
  ASSERT_NE(made.Target, -1) << made.Said << "\n" << console.output();
  const int32_t id = made.Target;
  ASSERT_TRUE(kttest::eventually([&] { return ring(console, id).size() >= 5; }, 30000, 250)) << console.output();
  ASSERT_EQ(state(console)["aquirer"], "0");

  host.setAnswering(false);
  ASSERT_TRUE(kttest::eventually([&] { return host.dropped() > 0; }, 5000, 50));
  // Four times the stall threshold and its kill time: a watch that counted
  // rounds would have said it and ended the service by now.
  const bool stalled = kttest::eventually([&] { return log_->count("Polling stalled") > 0; }, 25000, 500);
  EXPECT_FALSE(stalled) << log_->matching("Polling stalled")[0];
  EXPECT_EQ(log_->count("AquirerWatch: ending the aquirer app"), 0);
  EXPECT_EQ(::kill(service.pid(), 0), 0);
  std::map<std::string, std::string> seen = state(console);
  EXPECT_EQ(seen["aquirer"], "0");
  EXPECT_EQ(seen["notice"], "");
  EXPECT_EQ(rows(console)[id].substr(0, 8), "Running|");

  console.writeLine("quit");
  EXPECT_EQ(console.wait(60000), 0) << console.output();
  service.kill(SIGKILL);
  service.wait(10000);
}

// The only running aquirers are blocked in long rounds: an SNMP target on a
// host that stops answering at the longest time-out (100 000 ms, two
// tries), and a check script that sleeps 30 s a round (period 5 s, its
// time-out 45 s). Against a real minute and a half of a hung aquirer app's
// end, its round then takes 120 s; here the stall times are 3 s and 8 s
// more, and the script's round still far outlasts them. The aquirer app's
// heartbeat goes on: no "stalled" line, no kill, no stuck aquirer, and the
// script's round ends as a round does.
TEST_F(SurviveSlowHost, AHostThatNeverAnswersAndALongScriptAreNoStall) {
  ShortStallTimes times(3000, 8000);
  UdpRelay host(agent_.port());
  ASSERT_TRUE(host.valid());
  // The shipped objects' Sleep waits as a long call does.
  const std::string folder = root_.path() + "/home/ScriptsTargets/JScript";
  ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
  std::ofstream(folder + "/sleeper.js", std::ios::binary)
      << "function TargetFunction(a1, a2, a3, a4, a5, a6) {\n"
         "  new ActiveXObject('Quorvix.ServiceManager').Sleep(30000);\n"
         "  return 7;\n"
         "}\n";
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  Child console("ktconsoledriver", {"survive"});
  ASSERT_TRUE(console.waitForLine("ready", 90000)) << console.output();
  ASSERT_EQ(answer(console, "firstrun", "firstrun ", 60000), "firstrun closed") << console.output();
  // The SNMP graph while its host answers (the wizard walks it), then the
  // script's graph.
  const kttest::driver::MadeGraph snmp = addSnmpGraph(console, host.address());
  ASSERT_NE(snmp.Target, -1) << snmp.Said << "\n" << console.output();
  const kttest::driver::MadeGraph script =
      kttest::driver::addGraph(console, "380 30 script " + folder + "/sleeper.js 5000 45000 sleeper");
  ASSERT_NE(script.Target, -1) << script.Said << "\n" << console.output();
  ASSERT_NE(script.Aquirer, snmp.Aquirer);
  const int32_t scriptId = script.Target;
  ASSERT_TRUE(kttest::eventually([&] { return !ring(console, snmp.Target).empty(); }, 30000, 250));
  host.setAnswering(false);
  ASSERT_TRUE(kttest::eventually([&] { return host.dropped() > 0; }, 30000, 100));
  // The script's first round is under way (its row says it runs).
  ASSERT_TRUE(kttest::eventually([&] { return rows(console)[scriptId].substr(0, 8) == "Running|"; }, 30000, 250))
      << rows(console)[scriptId] << "\n" << [&] {
           std::string all;
           for (const std::string &l : log_->matching("cript")) all += l + "\n";
           for (const auto &[id, row] : rows(console)) all += std::to_string(id) + " " + row + "\n";
           return all;
         }();
  const uint32_t from = platform::clock::coarseTickCount();

  // Well past the stall threshold and its kill time (twice 11 s), while
  // both rounds still wait: a watch that heard only of ended rounds would
  // have said a stall and ended the service by now.
  const bool stalled = kttest::eventually([&] { return log_->count("Polling stalled") > 0; }, 22000, 500);
  EXPECT_FALSE(stalled) << log_->matching("Polling stalled")[0];
  EXPECT_EQ(log_->count("AquirerWatch: ending the aquirer app"), 0);
  EXPECT_EQ(log_->count(" is stuck: its round began at "), 0);
  EXPECT_EQ(::kill(service.pid(), 0), 0);
  std::map<std::string, std::string> seen = state(console);
  EXPECT_EQ(seen["aquirer"], "0");
  EXPECT_EQ(seen["notice"], "");
  EXPECT_EQ(rows(console)[snmp.Target].substr(0, 8), "Running|");
  // The script's round ends as a round does, well after the stall times:
  // its row shows the value it returned.
  std::string row;
  EXPECT_TRUE(kttest::eventually(
      [&] {
        row = rows(console)[scriptId];
        return row.find("7") != std::string::npos;
      },
      60000, 500))
      << row;
  EXPECT_GE(platform::clock::coarseTickCount() - from, 15000u) << row;
  EXPECT_EQ(log_->count("Polling stalled"), 0);
  EXPECT_EQ(log_->count("AquirerWatch: ending the aquirer app"), 0);
  EXPECT_EQ(::kill(service.pid(), 0), 0);

  console.writeLine("quit");
  EXPECT_EQ(console.wait(60000), 0) << console.output();
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(30000), 0) << service.output();
}

// An aquirer a person stopped ("Stop Aquirer" in the console's target list)
// stays stopped when the console takes over from a killed service, until
// the person starts it again.
TEST_F(SurviveXproc, AnAquirerStoppedByAPersonStaysStoppedAcrossATakeOver) {
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  Child console("ktconsoledriver", {"survive"});
  ASSERT_TRUE(console.waitForLine("ready", 90000)) << console.output();
  ASSERT_TRUE(kttest::eventually([&] { return ring(console, 0).size() >= 5; }, 30000, 250)) << console.output();
  config::TargetRecord r;
  ASSERT_EQ(config::ReadTargetRecord(0, r), 0);
  const std::string aquirer = std::to_string(r.AquirerId);

  EXPECT_EQ(answer(console, "aquirer stop 0", "aquirer "), "aquirer clicked");
  ASSERT_TRUE(log_->waitFor("AquirerProcSNMP, Exiting SNMP for Aquirer " + aquirer, 15000));
  EXPECT_TRUE(kttest::eventually([&] { return rows(console)[0].substr(0, 8) == "Stopped|"; }, 15000, 0))
      << rows(console)[0];

  service.kill(SIGKILL);
  service.wait(10000);
  const uint32_t killed = platform::clock::coarseTickCount();
  ASSERT_TRUE(log_->waitFor(": this console polls now.", 20000));
  EXPECT_TRUE(log_->waitFor("Aquirer " + aquirer + " stays stopped: it was stopped with \"Stop Aquirer\".", 10000));
  platform::clock::sleepMs(3000);
  EXPECT_EQ(after(ring(console, 0), killed), 0);
  EXPECT_EQ(rows(console)[0].substr(0, 8), "Stopped|");

  // The person's start: it polls again.
  EXPECT_EQ(answer(console, "aquirer start 0", "aquirer "), "aquirer clicked");
  EXPECT_TRUE(kttest::eventually([&] { return after(ring(console, 0), killed) >= 3; }, 15000, 250))
      << console.output();

  console.writeLine("quit");
  EXPECT_EQ(console.wait(60000), 0) << console.output();
}

// The console polls as the aquirer app and hangs (SIGSTOP); a service
// started afterwards judges it from its own start, before its join (which
// waits on the hung console) completes: it says it stalled, ends it once it
// stays hung, takes over and polls.
TEST_F(SurviveXproc, AConsoleThatStandsStillIsReplacedByAServiceStartedAfterwards) {
  ShortStallTimes times(3000, 8000);
  Child console("ktconsoledriver", {"survive"});
  ASSERT_TRUE(console.waitForLine("ready", 90000)) << console.output();
  ASSERT_TRUE(kttest::eventually([&] { return ring(console, 0).size() >= 5; }, 30000, 250)) << console.output();
  ASSERT_EQ(state(console)["aquirer"], "1");
  console.kill(SIGSTOP);
  const int startsBefore = log_->count("Starting SNMP for Aquirer");

  Child service("KeltraneService", {"/debug"});
  const std::string pid = std::to_string(console.pid());
  EXPECT_TRUE(log_->waitFor("), does not answer; nothing polls.", 30000)) << service.output();
  EXPECT_NE(log_->matching("), does not answer; nothing polls.")[0].find(
                ": the aquirer app, the console (Keltrane) (pid " + pid + "), does not answer"),
            std::string::npos)
      << service.output();
  EXPECT_TRUE(log_->waitFor("AquirerWatch: ending the aquirer app, the console (Keltrane) (pid " + pid + ")", 30000))
      << service.output();
  console.wait(10000);
  EXPECT_NE(::kill(console.pid(), 0), 0);  // ended
  EXPECT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  EXPECT_GT(log_->waitForCount("Starting SNMP for Aquirer", startsBefore + 1, 30000), startsBefore)
      << service.output();

  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(30000), 0) << service.output();
}

// The service polls as the aquirer app and hangs (SIGSTOP) before a console
// starts: the console judges it from its own start, while its join waits on
// the hung service. It says so (the stall's notice, whose Error line reaches
// the log), ends the service once it stays hung, takes over and polls,
// without the "Aquirer Startup failed" box. The join's own bound (a minute
// against the 15 s + 60 s of a hung app's end; here 6 s against 3 s + 8 s)
// runs out before the kill: the join waits for the verdict instead.
TEST_F(SurviveXproc, AConsoleStartedBesideAServiceThatStandsStillReplacesIt) {
  ShortStallTimes times(3000, 8000);
  auto service = startService(1);
  ASSERT_GT(log_->waitForCount("Starting SNMP for Aquirer", 1, 30000), 0) << service->output();
  service->kill(SIGSTOP);
  const uint32_t stopped = platform::clock::coarseTickCount();
  const int startsBefore = log_->count("Starting SNMP for Aquirer");

  setenv("KELTRANE_AQUIRER_WAIT_MS", "6000", 1);
  Child console("ktconsoledriver", {"survive"});
  unsetenv("KELTRANE_AQUIRER_WAIT_MS");
  const std::string pid = std::to_string(service->pid());
  EXPECT_TRUE(log_->waitFor(": the service (pid " + pid + ") hangs; nothing polls.", 30000))
      << console.output();
  EXPECT_TRUE(log_->waitFor("AquirerWatch: ending the aquirer app, the service (KeltraneService) (pid " + pid + ")",
                            60000))
      << console.output();
  service->wait(10000);
  EXPECT_NE(::kill(service->pid(), 0), 0);  // ended
  ASSERT_TRUE(console.waitForLine("ready", 90000)) << console.output() << [&] {
    std::string all;
    for (const char *word : {"View", "Startup: Complete", "AquirerWatch", "Polling", "Service is up"})
      for (const std::string &l : log_->matching(word)) all += l + "\n";
    return all;
  }();
  EXPECT_GT(log_->waitForCount("Starting SNMP for Aquirer", startsBefore + 1, 30000), startsBefore)
      << console.output();
  EXPECT_TRUE(kttest::eventually([&] { return after(ring(console, 0), stopped) >= 3; }, 30000, 250))
      << console.output();
  EXPECT_EQ(state(console)["aquirer"], "1");
  EXPECT_EQ(log_->count("Aquirer Startup failed"), 0);
  EXPECT_EQ(log_->count("View: The aquirer app did not connect back"), 0);
  EXPECT_EQ(log_->count("View: No aquirer app's pipe opened"), 0);

  console.writeLine("quit");
  EXPECT_EQ(console.wait(60000), 0) << console.output();
}

// The service dies a second after the console starts, while the console
// joins: the console takes over as at any other time, polls within 15 s,
// and shows no "Aquirer Startup failed" box.
TEST_F(SurviveXproc, AServiceKilledAsTheConsoleStartsIsReplacedWithoutABox) {
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  const int startsBefore = log_->count("Starting SNMP for Aquirer");
  Child console("ktconsoledriver", {"survive"});
  platform::clock::sleepMs(1000);
  service.kill(SIGKILL);
  service.wait(10000);
  const uint32_t killed = platform::clock::coarseTickCount();

  // Polling again within 15 s: an aquirer started after the kill.
  EXPECT_GT(log_->waitForCount("Starting SNMP for Aquirer", startsBefore + 1, 15000), startsBefore)
      << console.output();
  ASSERT_TRUE(console.waitForLine("ready", 60000)) << console.output();
  EXPECT_TRUE(kttest::eventually([&] { return after(ring(console, 0), killed) >= 3; }, 15000, 250))
      << console.output();
  EXPECT_EQ(state(console)["aquirer"], "1");
  EXPECT_EQ(log_->count("Aquirer Startup failed"), 0);

  console.writeLine("quit");
  EXPECT_EQ(console.wait(60000), 0) << console.output();
  EXPECT_EQ(log_->count("Aquirer Startup failed"), 0);
}

// A program that ended without polling (the service beside the console
// that polls) leaves the app table while the console runs: nothing is
// piped to it, and the console's close hands nothing to it.
TEST_F(SurviveXproc, AProgramThatEndedLeavesTheAppTable) {
  Child console("ktconsoledriver", {"survive"});
  ASSERT_TRUE(console.waitForLine("ready", 90000)) << console.output();
  ASSERT_TRUE(kttest::eventually([&] { return ring(console, 0).size() >= 3; }, 30000, 250)) << console.output();
  EXPECT_EQ(state(console)["aquirer"], "1");
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  SharedAppTable *t = GetSharedAppTable();
  ASSERT_EQ(t->DllCount, 2);

  service.kill(SIGKILL);
  service.wait(10000);
  EXPECT_TRUE(log_->waitFor("RemoveEndedApps: App ", 15000)) << console.output();
  EXPECT_TRUE(kttest::eventually([&] { return t->DllCount == 1; }, 5000, 100));
  for (int slot = 0; slot < kMaxApps; ++slot) EXPECT_NE(t->AppWindow[slot], -1) << slot;

  // The close stops the aquirers, which tells every app in the table.
  console.writeLine("quit");
  EXPECT_EQ(console.wait(60000), 0) << console.output();
  EXPECT_TRUE(log_->waitFor("Shutdown: Aquirer is closing.", 10000));
  EXPECT_EQ(log_->count("PipeMessage: Aquirer failed to pipe message to App"), 0);
  EXPECT_EQ(log_->count("Promoting App"), 0);
  EXPECT_EQ(log_->count("StartupPipeOpen: request to PipeOpenServer failed."), 0);
}

// Every program of the system killed and started again: the graphs draw the
// samples from before the kill beside the new ones, with the gap between.
// Killed again, with target 1 taken off its aquirer and target 0 given
// another history size while nothing ran: target 1's ring is freed and
// target 0 starts a new ring.
TEST_F(SurviveXproc, EveryProgramKilledAndStartedAgainDrawsTheHistoryFromBefore) {
  auto service = startService(1);
  auto console = startConsole();
  ASSERT_TRUE(kttest::eventually([&] { return ring(*console, 0).size() >= 10 && ring(*console, 1).size() >= 10; },
                                 30000, 250))
      << console->output();
  const int32_t mapId = GetSharedAppTable()->MapId;

  const uint32_t killed = platform::clock::coarseTickCount();
  killAll(service, console);
  // Longer than the plot joins samples across (10 s): the gap shows.
  platform::clock::sleepMs(11000);
  service = startService(2);
  console = startConsole();
  std::vector<uint32_t> ticks;
  EXPECT_TRUE(kttest::eventually(
      [&] {
        ticks = ring(*console, 0);
        return after(ticks, killed) >= 3;
      },
      30000, 250))
      << console->output();
  EXPECT_GE(before(ticks, killed), 10);
  EXPECT_GE(before(ring(*console, 1), killed), 10);
  EXPECT_EQ(GetSharedAppTable()->MapId, mapId);
  // The processor graph draws the line from before the kill, left of a gap,
  // and the new line right of it.
  std::vector<int> xs;
  const auto splitLine = [&] {
    xs = columns(*console, 0, kGraph0Colour);
    for (size_t i = 0; i + 1 < xs.size(); ++i)
      if (xs[i + 1] - xs[i] > 1) return true;
    return false;
  };
  EXPECT_TRUE(kttest::eventually(splitLine, 10000, 250)) << ::testing::PrintToString(xs);
  EXPECT_EQ(answer(*console, "shot survive_history_after_restart", "shot "), "shot survive_history_after_restart");

  // Target 1 taken off its aquirer, target 0's history shorter.
  const int slot1 = slotOf(1);
  ASSERT_NE(slot1, -1);
  ASSERT_TRUE(ringThere(slot1, mapId));
  const uint32_t killedAgain = platform::clock::coarseTickCount();
  killAll(service, console);
  config::TargetRecord r;
  ASSERT_EQ(config::ReadTargetRecord(0, r), 0);
  r.HistorySize = 300;
  ASSERT_EQ(config::WriteTargetRecord(0, r), platform::registry::Status::Success);
  ASSERT_EQ(config::ReadTargetRecord(1, r), 0);
  {
    platform::registry::Key key;
    ASSERT_EQ(platform::registry::openKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", key),
              platform::registry::Status::Success);
    const std::string list = "Thread" + std::to_string(r.AquirerId);
    uint32_t n = 0;
    ASSERT_EQ(key.readDword(list + "NumTargets", n), platform::registry::Status::Success);
    std::vector<int32_t> ids(n);
    uint32_t size = n * 4;
    ASSERT_EQ(key.queryValue(list + "TargetIDs", nullptr, ids.data(), &size), platform::registry::Status::Success);
    ids.erase(std::remove(ids.begin(), ids.end(), 1), ids.end());
    ASSERT_EQ(ids.size() + 1, n);
    key.writeBinary(list + "TargetIDs", ids.data(), static_cast<uint32_t>(ids.size() * 4));
    key.writeDword(list + "NumTargets", static_cast<uint32_t>(ids.size()));
  }
  service = startService(3);
  console = startConsole();
  EXPECT_TRUE(kttest::eventually(
      [&] {
        ticks = ring(*console, 0);
        return after(ticks, killedAgain) >= 3;
      },
      30000, 250))
      << console->output();
  EXPECT_EQ(before(ticks, killedAgain), 0);
  EXPECT_EQ(GetSharedAppTable()->MapId, mapId);
  EXPECT_FALSE(ringThere(slot1, mapId));
  EXPECT_EQ(slotOf(1), -1);

  console->writeLine("quit");
  EXPECT_EQ(console->wait(60000), 0) << console->output();
  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(30000), 0) << service->output();
}

}  // namespace
