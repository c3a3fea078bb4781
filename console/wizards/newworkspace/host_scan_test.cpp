#include "console/wizards/newworkspace/host_scan.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

namespace newws {
namespace {

using namespace std::chrono_literals;

// Answers every address ending in an even number after blocking until
// released (or cancelled); counts how many run at once.
class BlockingProber : public HostProber {
 public:
  bool Probe(const std::string &address, const ScanSnapshot &snapshot, const std::atomic<bool> &cancel,
             HostProbeRecord &out) override {
    {
      std::unique_lock<std::mutex> lock(m);
      ++started;
      changed.notify_all();
      // The cancel token is polled, as the real probes check it between steps.
      while (!released && !cancel.load()) changed.wait_for(lock, 5ms);
    }
    if (cancel.load()) return false;
    const int last = std::stoi(address.substr(address.rfind('.') + 1));
    if (last % 2 != 0) return false;
    out.Address = address;
    out.Community = snapshot.Community;
    out.CheckResults.assign(snapshot.Checks.size(), 1);
    return true;
  }
  void release() {
    std::lock_guard<std::mutex> lock(m);
    released = true;
    changed.notify_all();
  }
  bool waitStarted(int n) {
    std::unique_lock<std::mutex> lock(m);
    return changed.wait_for(lock, 20s, [&] { return started >= n; });
  }
  std::mutex m;
  std::condition_variable changed;
  int started = 0;
  bool released = false;
};

struct Recorder {
  std::mutex m;
  std::condition_variable changed;
  std::vector<std::string> events;
  std::set<std::string> hosts;
  bool finished = false;
  std::string statusAtFinish;  // the last event before Finished
  ScanEvents events_() {
    ScanEvents e;
    e.Status = [this](const std::string &t) { add("status " + t); };
    e.Network = [this](const std::string &t) { add("network " + t); };
    e.HostProbed = [this](HostProbeRecord &&r) {
      std::lock_guard<std::mutex> lock(m);
      EXPECT_FALSE(finished) << "a host after the end";
      hosts.insert(r.Address + "/" + std::to_string(r.BlockIndex));
    };
    e.BlockScanned = [this](int32_t i) { add("scanned " + std::to_string(i)); };
    e.Finished = [this] {
      std::lock_guard<std::mutex> lock(m);
      finished = true;
      statusAtFinish = events.empty() ? "" : events.back();
      changed.notify_all();
    };
    return e;
  }
  void add(const std::string &t) {
    std::lock_guard<std::mutex> lock(m);
    events.push_back(t);
  }
};

std::shared_ptr<ScanSnapshot> snapshotOf(std::vector<WizardBlockRecord> blocks) {
  WizardScanData data;
  data.Blocks = std::move(blocks);
  data.Checks = {"/x/ScriptsTargets/JScript/a.js"};
  return std::make_shared<ScanSnapshot>(SnapshotForScan(data, "sesame"));
}

TEST(HostScan, PoolBoundHoldsAndEveryResultArrivesBeforeTheEnd) {
  std::vector<WizardBlockRecord> blocks = {MakeBlock("10.1.0.0", "255.255.255.0"), MakeBlock("0.0.0.0", "0.0.0.0"),
                                           MakeBlock("10.2.0.4", "255.255.255.252"),
                                           MakeBlock("10.3.0.0", "255.255.255.0")};
  blocks[3].Stage = 1;  // scanned before: left alone
  auto prober = std::make_shared<BlockingProber>();
  Recorder rec;
  HostScan scan(snapshotOf(blocks), prober, rec.events_(), 8);
  scan.Start();
  ASSERT_TRUE(prober->waitStarted(8));
  std::this_thread::sleep_for(50ms);  // give the starter the chance to overrun the bound
  EXPECT_EQ(prober->started, 8);
  prober->release();
  {
    std::unique_lock<std::mutex> lock(rec.m);
    ASSERT_TRUE(rec.changed.wait_for(lock, 20s, [&] { return rec.finished; }));
  }
  scan.Wait();
  EXPECT_LE(scan.PeakRunning(), 8u);
  EXPECT_EQ(prober->started, 254 + 2);
  EXPECT_EQ(rec.hosts.size(), 127u + 1u);  // the even ones: .2 ... .254 and 10.2.0.6
  EXPECT_TRUE(rec.hosts.count("10.2.0.6/2"));
  EXPECT_EQ(rec.events.front(), "network 10.1.0.0(255.255.255.0)");
  EXPECT_EQ(rec.events[1], "status Starting IP 10.1.0.1(255.255.255.0)");
  EXPECT_NE(std::find(rec.events.begin(), rec.events.end(), "scanned 0"), rec.events.end());
  EXPECT_NE(std::find(rec.events.begin(), rec.events.end(), "scanned 2"), rec.events.end());
  EXPECT_EQ(rec.events.back(), "status Scan Complete");
  EXPECT_EQ(rec.events[rec.events.size() - 2], "status Waiting for results");
  // Whoever hears the end (the page enables Next) finds the status told.
  EXPECT_EQ(rec.statusAtFinish, "status Scan Complete");
}

TEST(HostScan, CancelMidScanStopsAtOnceAndReportsNothingMore) {
  auto prober = std::make_shared<BlockingProber>();
  Recorder rec;
  auto scan = std::make_unique<HostScan>(snapshotOf({MakeBlock("10.1.0.0", "255.255.0.0")}), prober,
                                         rec.events_(), 4);
  scan->Start();
  ASSERT_TRUE(prober->waitStarted(4));
  const auto t0 = std::chrono::steady_clock::now();
  scan.reset();  // cancels and waits for the blocked probes
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
  EXPECT_LE(prober->started, 8);
  EXPECT_TRUE(rec.hosts.empty());
  EXPECT_FALSE(rec.finished);
  EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "status Scan Complete"), 0);
}

TEST(HostScan, EmptySnapshotFinishesAtOnce) {
  Recorder rec;
  HostScan scan(snapshotOf({}), std::make_shared<BlockingProber>(), rec.events_(), 4);
  scan.Start();
  scan.Wait();
  EXPECT_TRUE(rec.finished);
}

}  // namespace
}  // namespace newws
