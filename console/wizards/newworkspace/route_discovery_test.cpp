#include "console/wizards/newworkspace/route_discovery.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace newws {
namespace {

WizardHostEntry host(const char *address, int32_t hops) {
  WizardHostEntry h;
  h.Address = address;
  h.Hops = hops;
  h.Community = "public";
  return h;
}

// Answers each target with a fixed list of hops ("" = no answer).
class ScriptedTracer : public RouteTracer {
 public:
  std::map<std::string, std::vector<std::string>> routes;
  std::vector<std::string> traced;
  void Trace(const std::string &target, const std::function<bool(bool, const std::string &)> &hop) override {
    traced.push_back(target);
    for (const std::string &h : routes[target])
      if (!hop(!h.empty(), h)) return;
  }
};

// 10.1.0.0/24 next to us; 10.2.0.0/24 behind router 10.1.0.1 (10.2.0.1);
// 10.3.0.0/24 behind 10.2.0.254; the way out leaves by 10.1.0.1.
std::vector<WizardBlockRecord> topology() {
  std::vector<WizardBlockRecord> b = {MakeBlock("10.1.0.0", "255.255.255.0"), MakeBlock("10.2.0.0", "255.255.255.0"),
                                      MakeBlock("10.3.0.0", "255.255.255.0")};
  b[0].Hosts = {host("10.1.0.1", 1), host("10.1.0.7", 1)};
  b[1].Hosts = {host("10.2.0.1", 1), host("10.2.0.5", 2), host("10.2.0.254", 2)};
  b[2].Hosts = {host("10.3.0.1", 2), host("10.3.0.9", 3)};
  for (WizardBlockRecord &x : b) ComputeHopBounds(x);
  return b;
}

TEST(RouteDiscovery, TracesEachNetworkAndTheWayOut) {
  std::vector<WizardBlockRecord> blocks = topology();
  ScriptedTracer tracer;
  tracer.routes["10.2.0.5"] = {"10.1.0.1", "10.2.0.5"};
  tracer.routes["10.3.0.9"] = {"10.1.0.1", "", "10.2.0.254", "10.3.0.9"};
  tracer.routes["exit.test"] = {"10.1.0.1", "10.9.9.9", "10.9.9.10"};
  std::atomic<bool> cancel{false};
  std::vector<int> progress;
  ASSERT_TRUE(DiscoverRoutes(blocks, tracer, "exit.test", cancel, [&](int p) { progress.push_back(p); }));
  EXPECT_EQ(tracer.traced, (std::vector<std::string>{"10.2.0.5", "10.3.0.9", "exit.test"}));
  EXPECT_EQ(progress, (std::vector<int>{0, 33, 66, 100}));
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0].NetworkHops, 1);
  EXPECT_EQ(blocks[0].ReachedThrough, "");
  EXPECT_EQ(blocks[1].ReachedThrough, "10.1.0.1");
  EXPECT_EQ(blocks[1].EntersFrom, "10.2.0.1");
  EXPECT_EQ(blocks[1].NetworkHops, 2);
  EXPECT_EQ(blocks[2].ReachedThrough, "10.2.0.254");
  EXPECT_EQ(blocks[2].EntersFrom, "10.3.0.1");
  EXPECT_EQ(blocks[2].NetworkHops, 3);
  const WizardBlockRecord &net = blocks[3];
  EXPECT_TRUE(net.IsInternet());
  EXPECT_EQ(net.ReachedThrough, "10.1.0.1");
  EXPECT_EQ(net.NetworkHops, 4);  // one past the deepest
  ASSERT_EQ(net.Hosts.size(), 1u);
  EXPECT_EQ(net.Hosts[0].Community, "public");  // taken from the network that holds the exit
  for (const WizardBlockRecord &b : blocks) EXPECT_EQ(b.Stage, 2);

  const std::vector<RouteRow> rows = RouteRows(blocks);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].Network, "10.1.0.0(255.255.255.0)");
  EXPECT_EQ(rows[1].Parent, 0);
  EXPECT_EQ(rows[2].Parent, 1);
  EXPECT_TRUE(rows[3].Internet);
  EXPECT_EQ(rows[3].Parent, 2);  // under the last row of the deepest level

  std::vector<RouteRow> edited = rows;
  edited[2].Level = 3;
  edited[1].Level = 0;  // not a level: kept
  edited[1].ReachedThrough = "10.1.0.1-and-a-very-long-edit";
  ApplyRouteRows(blocks, edited);
  EXPECT_EQ(blocks[1].NetworkHops, 2);
  EXPECT_EQ(blocks[1].ReachedThrough.size(), kAddressWidth);
}

TEST(RouteDiscovery, NoDirectNetworkMeansNoWayOutAndStaleTracesDoNotLeak) {
  std::vector<WizardBlockRecord> blocks = topology();
  blocks.erase(blocks.begin());
  blocks[0].Hosts.clear();  // no host to trace
  ComputeHopBounds(blocks[0]);
  ScriptedTracer tracer;
  tracer.routes["10.3.0.9"] = {"10.1.0.1", "10.2.0.254", "10.3.0.9"};
  std::atomic<bool> cancel{false};
  // The first network's reached-through comes from no trace at all; the
  // second's trace must not leak into it, in either order.
  std::swap(blocks[0], blocks[1]);
  ASSERT_TRUE(DiscoverRoutes(blocks, tracer, "exit.test", cancel, {}));
  EXPECT_EQ(tracer.traced, (std::vector<std::string>{"10.3.0.9"}));
  EXPECT_EQ(blocks[1].ReachedThrough, "");
  EXPECT_EQ(blocks.size(), 2u);  // no internet block
}

TEST(RouteDiscovery, UncheckedNetworksAreNotTraced) {
  std::vector<WizardBlockRecord> blocks = topology();
  blocks[2].Include = 0;
  ScriptedTracer tracer;
  tracer.routes["10.2.0.5"] = {"10.1.0.1", "10.2.0.5"};
  std::atomic<bool> cancel{false};
  ASSERT_TRUE(DiscoverRoutes(blocks, tracer, "", cancel, {}));
  EXPECT_EQ(tracer.traced, (std::vector<std::string>{"10.2.0.5"}));
  EXPECT_EQ(blocks[2].Stage, 0);
  for (const RouteRow &r : RouteRows(blocks)) EXPECT_NE(r.Network, "10.3.0.0(255.255.255.0)");
}

TEST(RouteDiscovery, CancelStopsTheTraceAtTheNextHop) {
  std::vector<WizardBlockRecord> blocks = topology();
  std::atomic<bool> cancel{false};
  struct Cancelling : RouteTracer {
    std::atomic<bool> *cancel;
    int hops = 0;
    void Trace(const std::string &, const std::function<bool(bool, const std::string &)> &hop) override {
      for (int i = 0; i < 30; ++i) {
        ++hops;
        if (i == 1) cancel->store(true);
        if (!hop(true, "10.1.0.1")) return;
      }
    }
  } tracer;
  tracer.cancel = &cancel;
  EXPECT_FALSE(DiscoverRoutes(blocks, tracer, "x", cancel, {}));
  EXPECT_EQ(tracer.hops, 2);
}

// As the routes page runs it: the discovery works on its own copy of the
// blocks on a worker thread while the page's thread cancels, drops its own
// blocks and joins; the trace blocked in a hop ends, nothing more is
// reported and the discovery says it was cancelled.
TEST(RouteDiscovery, CancelFromAnotherThreadWhileATraceIsBlocked) {
  struct Blocking : RouteTracer {
    std::mutex m;
    std::condition_variable changed;
    bool inside = false;
    const std::atomic<bool> *cancel = nullptr;
    void Trace(const std::string &, const std::function<bool(bool, const std::string &)> &hop) override {
      {
        std::lock_guard lock(m);
        inside = true;
      }
      changed.notify_all();
      // A hop that takes until the cancel (a real one waits up to 5 s).
      while (!cancel->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (!hop(true, "10.1.0.1")) return;
      ADD_FAILURE() << "the trace went on after the cancel";
    }
  } tracer;
  std::vector<WizardBlockRecord> pageBlocks = topology();
  std::atomic<bool> cancel{false};
  tracer.cancel = &cancel;
  std::atomic<int> reportsAfterCancel{0};
  std::atomic<bool> result{true};
  std::thread worker([blocks = pageBlocks, &tracer, &cancel, &result, &reportsAfterCancel]() mutable {
    result = DiscoverRoutes(blocks, tracer, "10.9.9.9", cancel, [&](int) {
      if (cancel.load()) ++reportsAfterCancel;
    });
  });
  bool entered;
  {
    std::unique_lock lock(tracer.m);
    entered = tracer.changed.wait_for(lock, std::chrono::seconds(30), [&] { return tracer.inside; });
  }
  cancel.store(true);
  pageBlocks.clear();  // the page frees its data while the worker still runs
  worker.join();
  ASSERT_TRUE(entered);
  EXPECT_FALSE(result.load());
  EXPECT_EQ(reportsAfterCancel.load(), 0);
}

TEST(RouteLevels, AlwaysEndAndPlaceEveryNetwork) {
  struct Case {
    const char *name;
    std::vector<std::pair<int32_t, std::string>> hopsAndThrough;  // NetworkHops, ReachedThrough
    std::vector<int32_t> levels;
  };
  // Networks 10.N.0.0/24; "10.1.0.1" lies in network 1.
  const Case cases[] = {
      {"chain", {{1, ""}, {2, "10.1.0.1"}, {3, "10.2.0.1"}}, {1, 2, 3}},
      {"no root", {{4, "10.3.0.1"}, {5, "10.1.0.1"}, {6, "10.2.0.1"}}, {1, 2, 3}},
      {"cycle apart from the root", {{1, ""}, {2, "10.3.0.1"}, {2, "10.2.0.1"}}, {1, 3, 4}},
      {"orphans start two levels further down", {{1, ""}, {0, ""}, {2, "10.9.0.1"}}, {1, 3, 5}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<WizardBlockRecord> blocks;
    for (size_t i = 0; i < c.hopsAndThrough.size(); ++i) {
      blocks.push_back(MakeBlock("10." + std::to_string(i + 1) + ".0.0", "255.255.255.0"));
      blocks.back().NetworkHops = c.hopsAndThrough[i].first;
      blocks.back().ReachedThrough = c.hopsAndThrough[i].second;
    }
    AssignLevels(blocks);
    for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].NetworkHops, c.levels[i]) << i;
  }
}

}  // namespace
}  // namespace newws
