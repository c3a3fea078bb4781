// The engine and the tool windows in a routed network of namespaces that
// netns_test.sh builds (two routers, a target with two addresses, names in
// the host's own hosts file). Run only through that script.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "console/tools/icmp/icmp_engine.h"
#include "console/tools/icmp/trace_route.h"
#include "console/tools/scan_tool.h"
#include "console/tools/trace_tool.h"
#include "platform/net.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace tools {
namespace {

uint32_t addr(const char *dotted) { return inet_addr(dotted); }

TEST(NetnsEngineTest, TraceFindsBothRoutersAndStopsAtTheTarget) {
  icmp::CTraceRoute trace;
  std::vector<icmp::CHostTraceMultiReply> hops;
  uint8_t limit = 30;
  ASSERT_TRUE(trace.Trace("pt-target", hops, limit, 2000, 2));
  ASSERT_EQ(hops.size(), 3u);
  EXPECT_EQ(hops[0].Address, addr("10.57.1.1"));
  EXPECT_EQ(hops[1].Address, addr("10.57.2.2"));
  EXPECT_EQ(hops[2].Address, addr("10.57.3.2"));
  for (const auto &h : hops) EXPECT_EQ(h.Error, 0u);
  EXPECT_EQ(limit, 4);
}

TEST(NetnsEngineTest, RouterAnswersBecomeStatuses) {
  const struct {
    const char *Host;
    uint8_t Ttl;
    uint32_t Status;
    const char *From;
    uint8_t Type, Code;  // as the platform layer hands them back
  } cases[] = {
      {"10.57.3.2", 1, 11013, "10.57.1.1", 11, 0},  // TTL exceeded at the first router
      {"10.57.3.2", 2, 11013, "10.57.2.2", 11, 0},
      {"10.57.4.1", 64, 11003, "10.57.1.1", 3, 1},   // an unreachable route
      {"10.57.5.1", 64, 11003, "10.57.1.1", 3, 13},  // a prohibit route
      {"10.57.6.1", 64, 11002, "10.57.1.1", 3, 0},   // no route at all
      {"10.57.3.4", 64, 0, "10.57.3.4", 0, 0},
  };
  // A router sends a "destination unreachable" to one sender at most once a
  // second (the kernel's route error cost, which the sysctls of a namespace
  // cannot lift), so each such echo waits a second first.
  const auto unreachablePause = [](const auto &c) {
    if (c.Type == 3) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  };
  for (const auto &c : cases) {
    unreachablePause(c);
    icmp::EchoResult r;
    ASSERT_TRUE(icmp::CIcmpPing().Echo(c.Host, r, c.Ttl, 3000, 32, 0, false)) << c.Host;
    EXPECT_EQ(r.Status, c.Status) << c.Host << " ttl " << int(c.Ttl);
    EXPECT_EQ(r.Address, addr(c.From)) << c.Host;
    if (c.Type != 3) {
      icmp::IcmpPingResult pr;
      EXPECT_EQ(icmp::CIcmpPing().Ping(c.Host, pr, c.Ttl, 3000, 32, 0, false), c.Status == 0) << c.Host;
      if (c.Status != 0) {
        EXPECT_EQ(icmp::LastError(), c.Status);
      }
    }

    const std::vector<uint8_t> data(32, 'E');
    platform::net::EchoOptions o;
    o.ttl = c.Ttl;
    o.timeoutMs = 3000;
    platform::net::EchoReply reply;
    unreachablePause(c);
    const auto outcome = platform::net::echoIPv4(addr(c.Host), data, o, reply);
    EXPECT_EQ(outcome, c.Status == 0 ? platform::net::EchoOutcome::Replied : platform::net::EchoOutcome::IcmpError);
    EXPECT_EQ(reply.icmpType, c.Type) << c.Host;
    EXPECT_EQ(reply.icmpCode, c.Code) << c.Host;
    EXPECT_EQ(reply.from, addr(c.From)) << c.Host;
  }
  // An unused address on the host's own link answers nothing.
  icmp::EchoResult r;
  EXPECT_FALSE(icmp::CIcmpPing().Echo("10.57.1.5", r, 64, 1000, 32, 0, false));
  EXPECT_EQ(icmp::LastError(), 11010u);
  uint64_t id = 0;
  std::atomic<uint32_t> status{0};
  const auto h = icmp::CIcmpPing().OpenIcmpHandle();
  icmp::CIcmpPing().SendEchoAsync(h, [&](const icmp::EchoResult &e) { status = e.Status; }, "10.57.1.5", 64, 500, 32,
                                  0, false, &id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return status != 0; }, 3000));
  EXPECT_EQ(status.load(), 11010u);
  EXPECT_EQ(icmp::IcmpStatusText(status), "Request timed out");
  icmp::CIcmpPing().CloseIcmpHandle(h);
}

std::vector<std::string> cellsOf(CToolGrid *grid, CTreeItem *row) {
  std::vector<std::string> out{grid->GetItemInfo(row)->GetItemText()};
  for (const std::string &s : grid->GetItemInfo(row)->SubItems()) out.push_back(s);
  return out;
}

void set(QWidget *w, const char *name, const char *text) { w->findChild<QLineEdit *>(name)->setText(text); }

TEST(NetnsToolsTest, TraceRouteToolNamesEveryHopAndReachesTheTarget) {
  kttest::qtApp();
  kttest::TestRoot root;
  CToolTraceRoute trace;
  trace.show();
  trace.SetHostText("pt-target");
  set(&trace, "ttl", "8");
  set(&trace, "attempts", "2");
  set(&trace, "delay", "1");
  set(&trace, "timeout", "1");
  trace.OnStart();
  CTraceGrid *grid = trace.TraceGrid();
  CTreeItem *host = grid->GetRootAt(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return trace.RunningThreads() == 0 && trace.Job(0)->PassesSent == 2; }, 20000));
  const auto h = cellsOf(grid, host);
  EXPECT_EQ(h[1], "<10.57.3.2>");
  EXPECT_EQ(h[2], "<OK - Destination reached>");
  ASSERT_EQ(grid->GetChildCount(host), 3);  // hops beyond the target were trimmed
  const char *names[] = {"pt-router1", "pt-router2", "pt-target"};
  const char *addresses[] = {"10.57.1.1", "10.57.2.2", "10.57.3.2"};
  auto pos = grid->FirstChildPosition(host);
  for (int i = 0; i < 3; ++i) {
    const auto c = cellsOf(grid, grid->NextChild(host, pos));
    EXPECT_EQ(c[0], addresses[i]);
    EXPECT_EQ(c[1], names[i]);
    EXPECT_EQ(c[3], "2");  // received in both passes
    EXPECT_EQ(c[7], std::to_string(i + 1));
  }
  QDir().mkpath(KT_SCREENSHOT_DIR);
  trace.grab().save(QString(KT_SCREENSHOT_DIR) + "/trace_route_tool_netns.png");
}

TEST(NetnsToolsTest, AScanOfTheTargetsNetworkListsExactlyTheAnsweringHosts) {
  kttest::qtApp();
  kttest::TestRoot root;
  CToolNetworkScan scan;
  scan.show();
  scan.SetHostText("10.57.3.6");  // a host address: the sweep starts at its network
  scan.SetMaskText("255.255.255.248");
  set(&scan, "ttl", "32");
  set(&scan, "attempts", "1");
  set(&scan, "delay", "0");
  set(&scan, "timeout", "1");
  scan.OnStart();
  CScanGrid *grid = scan.ScanGrid();
  CTreeItem *sweep = grid->GetRootAt(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return cellsOf(grid, sweep)[1] == "<Complete>"; }, 20000));
  std::map<std::string, std::string> rows;
  auto pos = grid->FirstChildPosition(sweep);
  while (pos != 0) {
    const auto c = cellsOf(grid, grid->NextChild(sweep, pos));
    rows[c[0]] = c[1];
  }
  EXPECT_EQ(rows, (std::map<std::string, std::string>{
                      {"10.57.3.1", "pt-router2-lan"}, {"10.57.3.2", "pt-target"}, {"10.57.3.4", "pt-target-b"}}));
  QDir().mkpath(KT_SCREENSHOT_DIR);
  scan.grab().save(QString(KT_SCREENSHOT_DIR) + "/network_scan_tool_netns.png");
}

}  // namespace
}  // namespace tools
