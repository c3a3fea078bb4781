#include "console/fence/fence_scan.h"

#include <arpa/inet.h>
#include <cstdio>

#include "platform/snmp.h"

namespace fence {
namespace {

bool parseAddress(const std::string &text, uint32_t &out) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  out = ntohl(a.s_addr);
  return true;
}

std::string dotted(uint32_t a) {
  char text[16];
  std::snprintf(text, sizeof(text), "%u.%u.%u.%u", (a >> 24) & 255u, (a >> 16) & 255u, (a >> 8) & 255u, a & 255u);
  return text;
}

}  // namespace

uint32_t NetworkSize(const std::string &netmask) {
  uint32_t mask = 0;
  if (!parseAddress(netmask, mask)) return 0;
  return ~mask;
}

uint32_t AddressesTried(uint32_t size) { return size > 1 ? size - 1 : 1; }

std::vector<std::string> ScanAddresses(const ScanNetwork &network) {
  std::vector<std::string> out;
  uint32_t base = 0;
  if (!parseAddress(network.Network, base)) return out;
  const uint32_t size = NetworkSize(network.Netmask);
  if (size == 0) {
    out.push_back(dotted(base));
    return out;
  }
  const uint32_t n = AddressesTried(size);
  out.reserve(n);
  for (uint32_t i = 1; i <= n; ++i) out.push_back(dotted(base + i));
  return out;
}

std::string CheckNetworkEntry(const std::string &network, const std::string &netmask) {
  static const std::string kAddressRequired =
      "<center><b>Invalid IP Address</b></center><br>The network address is required.";
  if (network.empty() || network == "0.0.0.0") return kAddressRequired;
  if (netmask.empty() || netmask == "0.0.0.0")
    return "<center><b>Invalid Netmask</b></center><br>The netmask is required.";
  uint32_t net = 0, mask = 0;
  if (!parseAddress(network, net)) return kAddressRequired;
  if (!parseAddress(netmask, mask) || (net & mask) != net)
    return "<center><b>Invalid IP Address</b></center><br>The entry does not appear to be a valid IP Address.";
  return "";
}

std::string LargeNetworkWarning(const std::string &netmask) {
  const uint32_t size = NetworkSize(netmask);
  if (size <= 255) return "";
  return "You are adding a network with " + std::to_string(size) +
         " IP Address. The larger the network the longer it will take to scan.";
}

std::vector<std::pair<std::string, std::string>> ScanState::Found() {
  std::lock_guard<std::mutex> guard(lock_);
  return found_;
}

void ScanState::AddFound(const std::string &address, const std::string &description) {
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto &f : found_)
    if (f.first == address) return;
  found_.emplace_back(address, description);
}

void RunControllerScan(const std::string &community, const std::vector<ScanNetwork> &networks,
                       const ScanOptions &options, ScanState &state, const std::function<void()> &waiting) {
  using namespace platform::snmp;
  state.ThreadRunning = 1;
  Oid sysDescr;
  stringToOid("system.sysDescr.0", sysDescr);
  // The answers are not echoed to the standard output: the scan runs in the
  // console, whose output is no place for a line per host.
  AsyncGets gets([&state](const std::string &agent, bool timedOut, const GetResult &r) {
    state.Outstanding -= 1;
    if (timedOut || r.error != kErrorNone || r.errorStatus != kStatusNoError) return;
    for (const VarBind &v : r.bindings) {
      if (v.type != ValueType::OctetString) continue;
      const std::string text(v.bytes.begin(), v.bytes.end());
      if (text.compare(0, std::string(kControllerPrefix).size(), kControllerPrefix) == 0)
        state.AddFound(agent, text);
    }
  });
  uint64_t total = 0;
  for (const ScanNetwork &n : networks) total += AddressesTried(NetworkSize(n.Netmask));
  const int bound = options.MaxInFlight > 0 ? options.MaxInFlight : 1;
  const std::string port = options.Port > 0 ? ":" + std::to_string(options.Port) : "";
  uint64_t sent = 0;
  for (const ScanNetwork &n : networks) {
    if (state.CancelRequested) break;
    for (const std::string &address : ScanAddresses(n)) {
      if (state.CancelRequested) break;
      // A free slot first: wait for answers or time-outs while the bound is
      // reached.
      bool failed = false;
      // wait-ok: the console's window and tool threads, never an aquirer's
      while (gets.outstanding() >= bound && !state.CancelRequested && !failed) failed = gets.wait(250) < 0;
      if (failed) {
        std::fprintf(stderr, "select failed\n");
        break;
      }
      if (state.CancelRequested) break;
      int systemError = 0;
      const uint32_t error =
          gets.send(address + port, community, Version::V2c, options.TimeoutMs, options.Retries, {sysDescr},
                    &systemError);
      if (error == kErrorNone) {
        state.Outstanding += 1;
        if (state.Outstanding > state.MaxOutstanding) state.MaxOutstanding = state.Outstanding.load();
      } else {
        std::fprintf(stderr, "snmp_open: %s: error %u\n", address.c_str(), error);
      }
      ++sent;
      state.Sent = static_cast<int>(sent);
      state.Progress = total > 0 ? static_cast<int>(sent * 100 / total) : 100;
      // Read what has arrived meanwhile without waiting.
      // wait-ok: the console's window and tool threads, never an aquirer's
      if (gets.outstanding() > 0 && gets.wait(0) < 0) std::fprintf(stderr, "select failed\n");
    }
  }
  if (!state.CancelRequested && waiting) waiting();
  while (gets.outstanding() > 0) {
    // wait-ok: the console's window and tool threads, never an aquirer's
    if (gets.wait(-1) < 0) {
      std::fprintf(stderr, "select failed\n");
      break;  // the destructor closes what is left
    }
  }
  state.Outstanding = 0;
  state.ThreadRunning = 0;
}

}  // namespace fence
