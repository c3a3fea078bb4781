// The controller scan: the addresses a network gives, the networks dialog's
// checks, a scan over loopback that finds the one unit whose description
// begins with the controllers' prefix, a large scan that never has more
// requests in flight than its bound, and a cancel.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "console/fence/fence_agent_fixture.h"
#include "console/fence/fence_scan.h"

namespace {

// A UDP port on every loopback address where a socket is bound but nothing
// ever answers (held until the object goes).
class SilentPort {
 public:
  SilentPort() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof(a);
    if (bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~SilentPort() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(FenceScanAddresses, CountsAndRangesOfNetworks) {
  struct Case {
    const char *Network, *Netmask;
    uint32_t Size, Tried;
    const char *First, *Last;
  };
  const Case cases[] = {
      {"192.168.1.0", "255.255.255.0", 255, 254, "192.168.1.1", "192.168.1.254"},
      {"10.0.0.0", "255.255.254.0", 511, 510, "10.0.0.1", "10.0.1.254"},
      {"10.9.9.9", "255.255.255.255", 0, 1, "10.9.9.9", "10.9.9.9"},
      {"10.9.9.8", "255.255.255.254", 1, 1, "10.9.9.9", "10.9.9.9"},
      {"172.16.0.0", "255.255.252.0", 1023, 1022, "172.16.0.1", "172.16.3.254"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Network);
    EXPECT_EQ(fence::NetworkSize(c.Netmask), c.Size);
    EXPECT_EQ(fence::AddressesTried(c.Size), c.Tried);
    const auto list = fence::ScanAddresses({c.Network, c.Netmask});
    ASSERT_EQ(list.size(), c.Tried);
    EXPECT_EQ(list.front(), c.First);
    EXPECT_EQ(list.back(), c.Last);
  }
}

TEST(FenceScanAddresses, TheNetworksDialogChecksEntriesInItsOrder) {
  const std::string required = "<center><b>Invalid IP Address</b></center><br>The network address is required.";
  const std::string invalid =
      "<center><b>Invalid IP Address</b></center><br>The entry does not appear to be a valid IP Address.";
  const std::string mask = "<center><b>Invalid Netmask</b></center><br>The netmask is required.";
  struct Case {
    const char *Network, *Netmask;
    std::string Text;
  };
  const Case cases[] = {
      {"0.0.0.0", "255.255.255.0", required}, {"", "0.0.0.0", required},
      {"10.0.0.0", "0.0.0.0", mask},          {"10.0.0", "255.255.255.0", required},
      {"192.168.1.5", "255.255.255.0", invalid}, {"192.168.1.0", "255.255.255.0", ""},
      {"10.9.9.9", "255.255.255.255", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(fence::CheckNetworkEntry(c.Network, c.Netmask), c.Text) << c.Network;
  EXPECT_EQ(fence::LargeNetworkWarning("255.255.254.0"),
            "You are adding a network with 511 IP Address. The larger the network the longer it will take to scan.");
  EXPECT_EQ(fence::LargeNetworkWarning("255.255.255.0"), "");
}

TEST(FenceScan, FindsTheControllerAndOnlyByItsExactPrefix) {
  // A controller at 127.0.0.1 and a unit with the words in lower case at
  // 127.0.0.2, on one port; the other addresses of the /29 stay silent.
  fencetest::FenceAgent controller, other;
  ASSERT_TRUE(controller.start("fence62", "Tolmar Management System 4.1 build 7"));
  ASSERT_TRUE(other.start("fence62", "tolmar management system 4.1", "127.0.0.2", controller.port()));
  fence::ScanState state;
  fence::ScanOptions options;
  options.TimeoutMs = 300;
  options.Retries = 1;
  options.Port = controller.port();
  int waitingCalls = 0;
  fence::RunControllerScan("fence62", {{"127.0.0.0", "255.255.255.248"}}, options, state,
                           [&] { ++waitingCalls; });
  const auto found = state.Found();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].first, controller.agent());
  EXPECT_EQ(found[0].second, "Tolmar Management System 4.1 build 7");
  EXPECT_EQ(state.Sent.load(), 6);
  EXPECT_EQ(state.Progress.load(), 100);
  EXPECT_EQ(state.Outstanding.load(), 0);
  EXPECT_EQ(state.ThreadRunning.load(), 0);
  EXPECT_EQ(waitingCalls, 1);
}

TEST(FenceScan, OnlyNetworksOfOneAddressStillScanAndCountTheirProgress) {
  fencetest::FenceAgent controller;
  ASSERT_TRUE(controller.start("fence62", "Tolmar Management System"));
  fence::ScanState state;
  fence::ScanOptions options;
  options.TimeoutMs = 300;
  options.Retries = 0;
  options.Port = controller.port();
  fence::RunControllerScan("fence62", {{"127.0.0.1", "255.255.255.255"}, {"127.0.0.3", "255.255.255.255"}},
                           options, state);
  ASSERT_EQ(state.Found().size(), 1u);
  EXPECT_EQ(state.Sent.load(), 2);
  EXPECT_EQ(state.Progress.load(), 100);
}

TEST(FenceScan, ALargeNetworkNeverHasMoreRequestsInFlightThanTheBound) {
  // A /22 of loopback addresses at a port where nothing answers.
  fence::ScanState state;
  fence::ScanOptions options;
  options.TimeoutMs = 100;
  options.Retries = 0;
  options.MaxInFlight = 48;
  SilentPort silent;
  ASSERT_NE(silent.port(), 0);
  options.Port = silent.port();
  fence::RunControllerScan("fence62", {{"127.0.4.0", "255.255.252.0"}}, options, state);
  EXPECT_EQ(state.Sent.load(), 1022);
  EXPECT_EQ(state.MaxOutstanding.load(), 48);
  EXPECT_EQ(state.Outstanding.load(), 0);
  EXPECT_TRUE(state.Found().empty());
}

TEST(FenceScan, ACancelStopsSendingAndStillWaitsForWhatIsInFlight) {
  fence::ScanState state;
  fence::ScanOptions options;
  options.TimeoutMs = 200;
  options.Retries = 0;
  options.MaxInFlight = 8;
  SilentPort silent;
  options.Port = silent.port();
  int waitingCalls = 0;
  std::thread scan([&] {
    fence::RunControllerScan("fence62", {{"127.0.8.0", "255.255.252.0"}}, options, state, [&] { ++waitingCalls; });
  });
  // Cancel once the scan is under way (sending is bounded by the time-outs).
  while (state.Sent.load() < 8) std::this_thread::yield();
  state.CancelRequested = 1;
  scan.join();
  EXPECT_LT(state.Sent.load(), 1022);
  EXPECT_EQ(state.Outstanding.load(), 0);
  EXPECT_EQ(state.ThreadRunning.load(), 0);
  EXPECT_EQ(waitingCalls, 0);
}

}  // namespace
