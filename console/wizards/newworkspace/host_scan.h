// The New Workspace wizard's host scan: every host address of every block
// not yet scanned is probed (echo, reverse name, SNMP probe, performance
// counters, trace hops, MAC address, check scripts) and each answering host
// is reported as it comes. Qt-free.
//
// The scan reads only its own snapshot of the blocks and check scripts,
// taken when it starts, and a cancel token: the wizard may free or change
// its data at any time. Probes run on a bounded pool of worker threads (the
// Windows form started one thread per address without a limit); the
// starter hands addresses to the pool as workers come free, so results
// still arrive as they come, and "finished" is reported only after every
// started probe has ended. Cancel stops the starter before its next address
// and the probes at their next step; the destructor cancels and waits, and
// EndInBackground cancels and waits on a thread of its own.
//
// Events are called on the scan's own threads (starter and workers): the
// receiver must only hand them on (post them to its window).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/wizards/newworkspace/scan_data.h"

namespace newws {

// One answering host.
struct HostProbeRecord {
  std::string Address;       // dotted address of the echo reply
  std::string Fqdn;          // reverse name, cut to 256; empty when none
  int32_t SnmpAnswered = 0;
  uint8_t PerfAnswered = 0;
  int32_t Hops = -1;         // TTL at which it answered the trace; -1 when the trace failed
  std::string Community;
  std::string MacText;       // "AA:BB:..." or empty
  std::vector<int32_t> CheckResults;  // one per check script
  int32_t BlockIndex = -1;
};

struct ScanBlock {
  int32_t Index = 0;  // in the wizard's block table
  std::string Address, Netmask;
  uint32_t AddressValue = 0, NetmaskValue = 0;
};

struct ScanSnapshot {
  std::vector<ScanBlock> Blocks;       // the blocks to scan (Stage 0, not the internet block)
  std::vector<std::string> Checks;     // full paths
  bool TestPerfMon = false;
  std::string Community = "public";    // sent to every answering host
};
// The blocks of `data` that still need a scan, with its checks and options.
ScanSnapshot SnapshotForScan(const WizardScanData &data, const std::string &community);

// Probes one address; true and `out` filled when it answered the echo. May
// be called from several threads at once. Checks `cancel` between steps.
class HostProber {
 public:
  virtual ~HostProber() = default;
  virtual bool Probe(const std::string &address, const ScanSnapshot &snapshot, const std::atomic<bool> &cancel,
                     HostProbeRecord &out) = 0;
  // Whether a host is found by an ICMP echo (then nothing is found where the
  // echo engine cannot send).
  virtual bool SendsEchoes() const { return false; }
};

// The wizard's prober: one echo (32 bytes, TTL 30, 2000 ms), the reverse
// name, the SNMP probe (".1.3", 2000 ms, the snapshot's community), the
// local performance counters when asked, a trace (30 hops, 2000 ms, one
// probe a hop), the neighbour table's MAC and each check script run once
// against the address (passed when it runs and its first value is 0).
std::shared_ptr<HostProber> MakeNetworkProber();

struct ScanEvents {
  std::function<void(const std::string &text)> Status;
  std::function<void(const std::string &network)> Network;  // "%s(%s)"
  std::function<void(HostProbeRecord &&record)> HostProbed;
  std::function<void(int32_t blockIndex)> BlockScanned;     // its last address was started
  std::function<void()> Finished;
};

class HostScan {
 public:
  static constexpr size_t kDefaultPool = 64;

  HostScan(std::shared_ptr<const ScanSnapshot> snapshot, std::shared_ptr<HostProber> prober, ScanEvents events,
           size_t poolSize = kDefaultPool);
  ~HostScan();
  HostScan(const HostScan &) = delete;
  HostScan &operator=(const HostScan &) = delete;

  void Start();
  // Asks everything to stop; returns at once.
  void Cancel();
  // Waits for the starter and every worker to end.
  void Wait();
  // Cancels `scan` and lets its probes end on a thread of their own, which
  // then frees it: the caller (the wizard's window) never waits for an echo
  // or a time-out. Its events may still be called until then.
  static void EndInBackground(std::unique_ptr<HostScan> scan);
  bool Cancelled() const { return cancel_.load(); }
  // The most probes that ran at once so far (for tests and the benchmark).
  size_t PeakRunning() const { return peak_.load(); }

 private:
  void starter();
  void worker();
  bool take(std::pair<std::string, int32_t> &job);

  std::shared_ptr<const ScanSnapshot> snapshot_;
  std::shared_ptr<HostProber> prober_;
  ScanEvents events_;
  size_t poolSize_;
  std::atomic<bool> cancel_{false};
  std::atomic<size_t> running_{0}, peak_{0};
  std::thread starter_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, int32_t>> queue_;  // address, block index
  bool closed_ = false;
  size_t idle_ = 0;
  std::vector<std::thread> workers_;
};

}  // namespace newws
