// Finding fence controllers: one SNMPv2c GET of sysDescr.0 to every host
// address of the listed networks; every unit whose description begins with
// "Tolmar Management System" (exact case) is a controller.
//
// The requests run asynchronously on the scanning thread, a bounded number
// in flight at once (each holds a socket), waited on with poll(): the next
// address is asked as soon as a slot frees, answers are read between sends,
// and the scan never waits for one address before asking the next.
//
// Also the checks of the networks dialog and the address arithmetic.
//
// Qt-free. RunControllerScan runs on a worker thread; ScanState is shared
// with the user-interface thread (atomics, the found list under a lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fence {

inline constexpr const char *kControllerPrefix = "Tolmar Management System";

struct ScanNetwork {
  std::string Network;
  std::string Netmask;
};

// The netmask's complement as a host-order number (255 for a /24); 0 for a
// text that is no dotted address.
uint32_t NetworkSize(const std::string &netmask);
// The addresses the scan tries in a network of that size: size - 1 (the
// broadcast address left out), at least one (a /32 tries its own address).
uint32_t AddressesTried(uint32_t size);
// The addresses of one network in scan order, "%d.%d.%d.%d" each.
std::vector<std::string> ScanAddresses(const ScanNetwork &network);

// The networks dialog's checks of an entry, in its order; the balloon text
// of the first that fails, "" when the entry may be added.
std::string CheckNetworkEntry(const std::string &network, const std::string &netmask);
// "You are adding a network with %i IP Address. ..." when the network is
// larger than 255 addresses, else "".
std::string LargeNetworkWarning(const std::string &netmask);

struct ScanOptions {
  int TimeoutMs = 2000;  // per try
  int Retries = 6;
  int MaxInFlight = 64;  // sessions open at once
  int Port = 0;          // 0: the agents' port 161
};

struct ScanState {
  std::atomic<int> CancelRequested{0};  // set by the user-interface thread
  std::atomic<int> ThreadRunning{0};
  std::atomic<int> Outstanding{0};
  std::atomic<int> Progress{0};      // whole percent of the addresses asked
  std::atomic<int> MaxOutstanding{0};  // the most ever in flight at once
  std::atomic<int> Sent{0};
  // Controllers found: (address, whole description), in answer order.
  std::vector<std::pair<std::string, std::string>> Found();
  void AddFound(const std::string &address, const std::string &description);

 private:
  std::mutex lock_;
  std::vector<std::pair<std::string, std::string>> found_;
};

// Asks every address of every network (in list order) for its sysDescr
// with `community`; stops sending when CancelRequested is set; always waits
// for the requests in flight before it returns. `waiting` is called once
// when every address has been asked (not after a cancel).
void RunControllerScan(const std::string &community, const std::vector<ScanNetwork> &networks,
                       const ScanOptions &options, ScanState &state, const std::function<void()> &waiting = {});

}  // namespace fence
