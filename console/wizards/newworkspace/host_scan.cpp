#include "console/wizards/newworkspace/host_scan.h"

#include <condition_variable>
#include <cstdio>
#include <filesystem>

#include "console/config/perf_browse.h"
#include "console/tools/icmp/icmp_engine.h"
#include "console/tools/icmp/trace_route.h"
#include "console/tools/snmp/snmp_manager.h"
#include "core/all_sample_value.h"
#include "core/targets.h"
#include "platform/net.h"

namespace newws {

ScanSnapshot SnapshotForScan(const WizardScanData &data, const std::string &community) {
  ScanSnapshot s;
  for (size_t i = 0; i < data.Blocks.size(); ++i) {
    const WizardBlockRecord &b = data.Blocks[i];
    if (b.Stage != 0 || b.Address == "0.0.0.0") continue;
    s.Blocks.push_back(ScanBlock{static_cast<int32_t>(i), b.Address, b.Netmask, b.AddressValue(), b.NetmaskValue});
  }
  s.Checks = data.Checks;
  s.TestPerfMon = data.TestPerfMon != 0;
  s.Community = community;
  return s;
}

namespace {

// A trace that stops at the next hop once the scan is cancelled.
class CancellableTrace : public tools::icmp::CTraceRoute {
 public:
  explicit CancellableTrace(const std::atomic<bool> &cancel) : cancel_(cancel) {}
  bool OnHopResult(uint8_t, const tools::icmp::CHostTraceMultiReply &) override { return !cancel_.load(); }

 private:
  const std::atomic<bool> &cancel_;
};

// Passed: the script ran and its first value is 0 (an integer as it is, a
// double cut to an integer; a value of any other kind is not 0).
bool checkPasses(const std::string &path, const std::string &address) {
  namespace fs = std::filesystem;
  const fs::path p(path);
  std::string file = path, language = p.parent_path().filename().string(), host = address;
  std::vector<char> f(file.begin(), file.end()), l(language.begin(), language.end()), h(host.begin(), host.end());
  f.push_back(0);
  l.push_back(0);
  h.push_back(0);
  char text[1024] = {};
  AllSampleValueStruct value{};
  if (CTargets::TestScriptPass(f.data(), l.data(), text, h.data(), value) != 0) return false;
  if (value.Kind & 0x80) return value.Int64Value == 0;
  if (value.Kind & 0x40) return static_cast<int64_t>(value.DoubleValue) == 0;
  return false;
}

class NetworkProber : public HostProber {
 public:
  bool SendsEchoes() const override { return true; }
  bool Probe(const std::string &address, const ScanSnapshot &snapshot, const std::atomic<bool> &cancel,
             HostProbeRecord &out) override {
    tools::icmp::IcmpPingResult reply;
    if (!tools::icmp::CIcmpPing().Ping(address, reply, 30, 2000, 32, 0, false) || cancel.load()) return false;
    out.Address = platform::net::dottedQuad(reply.Address);
    if (auto name = platform::net::reverseLookup(reply.Address)) out.Fqdn = Cut(*name, kFqdnWidth);
    if (cancel.load()) return false;

    tools::SnmpProbeRequest request;
    request.agent = out.Address;
    request.community = snapshot.Community;
    request.objectIds = {".1.3"};
    out.SnmpAnswered = tools::SnmpProbeAgent(request, 2000) == 0 ? 1 : 0;
    if (cancel.load()) return false;

    if (snapshot.TestPerfMon) {
      std::string error;
      out.PerfAnswered = config::ConnectPerfMachine(address, error) ? 1 : 0;
    }

    CancellableTrace trace(cancel);
    std::vector<tools::icmp::CHostTraceMultiReply> hops;
    uint8_t limit = 30;
    out.Hops = trace.Trace(out.Address, hops, limit, 2000, 1) ? limit - 1 : -1;
    if (cancel.load()) return false;

    out.Community = Cut(snapshot.Community, kCommunityWidth);
    if (auto target = platform::net::parseDottedQuad(address)) {
      const std::vector<uint8_t> mac = platform::net::neighbourMac(*target);
      for (size_t i = 0; i < mac.size(); ++i) {
        char part[4];
        std::snprintf(part, sizeof part, i + 1 < mac.size() ? "%02X:" : "%02X", mac[i]);
        out.MacText += part;
      }
    }
    for (const std::string &check : snapshot.Checks) {
      if (cancel.load()) return false;
      out.CheckResults.push_back(checkPasses(check, address) ? 1 : 0);
    }
    return true;
  }
};

}  // namespace

std::shared_ptr<HostProber> MakeNetworkProber() { return std::make_shared<NetworkProber>(); }

HostScan::HostScan(std::shared_ptr<const ScanSnapshot> snapshot, std::shared_ptr<HostProber> prober,
                   ScanEvents events, size_t poolSize)
    : snapshot_(std::move(snapshot)), prober_(std::move(prober)), events_(std::move(events)),
      poolSize_(std::max<size_t>(1, poolSize)) {}

HostScan::~HostScan() {
  Cancel();
  Wait();
}

void HostScan::Start() { starter_ = std::thread([this] { starter(); }); }

void HostScan::Cancel() {
  cancel_.store(true);
  std::lock_guard<std::mutex> lock(mutex_);
  changed_.notify_all();
}

void HostScan::Wait() {
  // wait-ok: the console's window and tool threads, never an aquirer's
  if (starter_.joinable()) starter_.join();
}

void HostScan::EndInBackground(std::unique_ptr<HostScan> scan) {
  if (scan == nullptr) return;
  scan->Cancel();
  std::thread([ending = std::move(scan)]() mutable { ending.reset(); }).detach();
}

bool HostScan::take(std::pair<std::string, int32_t> &job) {
  std::unique_lock<std::mutex> lock(mutex_);
  ++idle_;
  changed_.notify_all();
  // wait-ok: the console's window and tool threads, never an aquirer's
  changed_.wait(lock, [&] { return cancel_.load() || !queue_.empty() || closed_; });
  --idle_;
  if (cancel_.load() || queue_.empty()) return false;
  job = std::move(queue_.front());
  queue_.erase(queue_.begin());
  changed_.notify_all();
  return true;
}

void HostScan::worker() {
  std::pair<std::string, int32_t> job;
  while (take(job)) {
    const size_t now = ++running_;
    size_t peak = peak_.load();
    while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
    }
    HostProbeRecord record;
    const bool answered = prober_->Probe(job.first, *snapshot_, cancel_, record);
    record.BlockIndex = job.second;
    // Reported before the probe counts as ended, so "finished" comes after it.
    if (answered && !cancel_.load() && events_.HostProbed) events_.HostProbed(std::move(record));
    --running_;
  }
}

void HostScan::starter() {
  auto status = [&](const std::string &text) {
    if (!cancel_.load() && events_.Status) events_.Status(text);
  };
  for (const ScanBlock &block : snapshot_->Blocks) {
    if (cancel_.load()) break;
    if (events_.Network) events_.Network(block.Address + "(" + block.Netmask + ")");
    const uint32_t count = HostAddressCount(block.NetmaskValue);
    for (uint32_t i = 0; i < count && !cancel_.load(); ++i) {
      const std::string address = DottedText(HostAddressAt(block.AddressValue, block.NetmaskValue, i));
      status("Starting IP " + address + "(" + block.Netmask + ")");
      std::unique_lock<std::mutex> lock(mutex_);
      // A worker for each waiting address, up to the pool's size; beyond it
      // the address waits until a worker is free.
      if (idle_ <= queue_.size() && workers_.size() < poolSize_) workers_.emplace_back([this] { worker(); });
      // wait-ok: the console's window and tool threads, never an aquirer's
      changed_.wait(lock, [&] { return cancel_.load() || queue_.size() < std::max<size_t>(idle_, 1); });
      if (cancel_.load()) break;
      queue_.emplace_back(address, block.Index);
      changed_.notify_all();
    }
    if (!cancel_.load() && events_.BlockScanned) events_.BlockScanned(block.Index);
  }
  status("Waiting for results");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  // wait-ok: the console's window and tool threads, never an aquirer's
  for (std::thread &t : workers_) t.join();
  if (cancel_.load()) return;
  // The status first: whoever hears Finished (the page enables Next) finds
  // the status already saying so.
  status("Scan Complete");
  if (events_.Finished) events_.Finished();
}

}  // namespace newws
