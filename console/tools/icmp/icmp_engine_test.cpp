#include "console/tools/icmp/icmp_engine.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "console/tools/icmp/request_sniffer.h"
#include "platform/net.h"

namespace tools::icmp {
namespace {

const uint32_t kLoopback = htonl(0x7F000001);

#define REQUIRE_ICMP()                                                                      \
  if (!IcmpLoaded()) GTEST_SKIP() << IcmpUnavailableText()

TEST(IcmpStatusTextTest, NamesEveryStatusOfTheTable) {
  const std::map<uint32_t, std::string> table = {
      {0, "Success"},
      {11001, "Buffer too small"},
      {11002, "Net Unreachable"},
      {11003, "Host unreachable"},
      {11004, "Protocol unreachable"},
      {11005, "Port Unreachable"},
      {11006, "No resources"},
      {11007, "Bad options"},
      {11008, "Hardware error"},
      {11009, "Packet too big"},
      {11010, "Request timed out"},
      {11011, "bad request"},
      {11012, "Bad route"},
      {11013, "TTL Expired"},
      {11014, "TTL expired reassembly"},
      {11015, "Param problem"},
      {11016, "Source quench"},
      {11017, "Option too big"},
      {11018, "Bad destination"},
      {1, "Unknown error"},
      {11000, "Unknown error"},
      {11019, "Unknown error"},
  };
  for (const auto &[status, text] : table) {
    std::string got = "x";
    EXPECT_EQ(IcmpStatusText(status, got), 0);
    EXPECT_EQ(got, text) << status;
  }
}

TEST(IcmpStatusTest, IcmpErrorsMapToIpStatuses) {
  const struct {
    uint8_t Type, Code;
    uint32_t Status;
  } table[] = {
      {0, 0, 0},       {3, 0, 11002},  {3, 1, 11003},  {3, 2, 11004},  {3, 3, 11005},
      {3, 4, 11009},   {3, 13, 11003}, {3, 10, 11003}, {3, 9, 11002},  {11, 0, 11013},
      {11, 1, 11014},  {12, 0, 11015}, {4, 0, 11016},  {5, 1, 11012},
  };
  for (const auto &t : table)
    EXPECT_EQ(StatusOfIcmp(t.Type, t.Code), t.Status) << int(t.Type) << "/" << int(t.Code);
}

TEST(IcmpPingTest, LoopbackAnswersWithTheRequestedSizeAndOptions) {
  REQUIRE_ICMP();
  const struct {
    uint32_t Size;
    uint8_t Ttl, Tos;
    bool DontFragment;
  } cases[] = {{0, 64, 0, false}, {32, 128, 1, false}, {300, 44, 0x28, true}, {1473, 200, 0, true}};
  for (const auto &c : cases) {
    RequestSniffer sniffer;
    IcmpPingResult result;
    ASSERT_TRUE(CIcmpPing().Ping("127.0.0.1", result, c.Ttl, 2000, c.Size, c.Tos, c.DontFragment))
        << c.Size << " error " << LastError();
    EXPECT_EQ(result.Address, kLoopback);
    EXPECT_EQ(result.Status, 0u);
    RequestSniffer::Request wire;
    ASSERT_TRUE(sniffer.next(c.Size, wire)) << c.Size;
    EXPECT_EQ(wire.Ttl, c.Ttl);
    EXPECT_EQ(wire.Tos, c.Tos);
    EXPECT_EQ(wire.DontFragment, c.DontFragment);
    EXPECT_EQ(wire.Data, std::vector<uint8_t>(c.Size, 'E'));
  }
}

TEST(IcmpPingTest, FailuresLeaveTheRecordAndSayWhy) {
  REQUIRE_ICMP();
  IcmpPingResult result{1, 2, 3};
  // Data that no datagram carries is refused by the engine: "bad request".
  EXPECT_FALSE(CIcmpPing().Ping("127.0.0.1", result, 64, 1000, 70000, 0, false));
  EXPECT_EQ(LastError(), kIpBadReq);
  EXPECT_EQ(result.Address, 1u);
  EXPECT_EQ(result.Status, 3u);
  EXPECT_EQ(CIcmpPing().SendEchoAsync(0, nullptr, kLoopback, 64, 1000, 32, 0, false), 1u);
  EXPECT_EQ(LastError(), kErrorInvalidHandle);
  EXPECT_EQ(CIcmpPing().SendEchoAsync(987654, nullptr, kLoopback, 64, 1000, 32, 0, false), 1u);
}

// Counts completions per echo.
struct Tally {
  std::mutex m;
  std::condition_variable cv;
  std::map<EchoId, int> done;
  std::vector<EchoResult> results;
  EchoCompletion completion(EchoId *slot) {
    return [this, slot](const EchoResult &r) {
      std::lock_guard lock(m);
      ++done[*slot];
      results.push_back(r);
      cv.notify_all();
    };
  }
  bool waitFor(size_t n) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return results.size() >= n; });
  }
};

TEST(IcmpAsyncTest, EveryEchoCompletesExactlyOnce) {
  REQUIRE_ICMP();
  CIcmpPing ping;
  const IcmpHandle h = ping.OpenIcmpHandle();
  ASSERT_NE(h, 0u);
  constexpr int kEchoes = 300;
  Tally tally;
  std::vector<EchoId> ids(kEchoes);
  {
    // The ids are written before any completion can read them.
    std::lock_guard lock(tally.m);
    for (int i = 0; i < kEchoes; ++i)
      ASSERT_EQ(ping.SendEchoAsync(h, tally.completion(&ids[static_cast<size_t>(i)]), "127.0.0.1", 64, 5000, 56,
                                   0, false, &ids[static_cast<size_t>(i)]),
                kErrorIoPending);
  }
  ASSERT_TRUE(tally.waitFor(kEchoes));
  ping.CloseIcmpHandle(h);
  EXPECT_EQ(tally.done.size(), static_cast<size_t>(kEchoes));
  for (const auto &[id, count] : tally.done) EXPECT_EQ(count, 1) << id;
  for (const EchoResult &r : tally.results) {
    EXPECT_EQ(r.Status, 0u);
    EXPECT_TRUE(r.DataIntact);
    EXPECT_EQ(r.DataSize, 56);
    EXPECT_EQ(r.Address, kLoopback);
    EXPECT_EQ(r.Ttl, 64);  // the reply of this host's own stack
  }
}

TEST(IcmpAsyncTest, ClosingTheHandleTakesBackEveryEchoStillUnderWay) {
  REQUIRE_ICMP();
  CIcmpPing ping;
  for (int round = 0; round < 20; ++round) {
    const IcmpHandle h = ping.OpenIcmpHandle();
    // The completions write into storage freed right after the close: a late
    // completion would be a use after free (AddressSanitizer builds).
    auto counter = std::make_unique<std::atomic<int>>(0);
    std::atomic<int> *c = counter.get();
    for (int i = 0; i < 50; ++i)
      ping.SendEchoAsync(h, [c](const EchoResult &) { c->fetch_add(1); }, kLoopback, 64, 5000, 32, 0, false);
    ping.CloseIcmpHandle(h);
    const int atClose = c->load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(c->load(), atClose);
    counter.reset();
  }
  EXPECT_EQ(PendingEchoes(), 0u);
}

TEST(IcmpAsyncTest, ACancelledEchoNeverCompletes) {
  REQUIRE_ICMP();
  CIcmpPing ping;
  const IcmpHandle h = ping.OpenIcmpHandle();
  std::atomic<int> calls{0};
  int cancelled = 0;
  for (int i = 0; i < 100; ++i) {
    EchoId id = 0;
    ping.SendEchoAsync(h, [&calls](const EchoResult &) { calls.fetch_add(1); }, kLoopback, 64, 5000, 32, 0, false,
                       &id);
    if (ping.CancelEcho(id)) ++cancelled;
  }
  ping.CloseIcmpHandle(h);
  EXPECT_EQ(calls.load() + cancelled, 100);
  EXPECT_FALSE(ping.CancelEcho(0));
}

TEST(IcmpMixedTest, SynchronousEchoesOfManyThreadsBesideAsynchronousOnes) {
  REQUIRE_ICMP();
  // Several callers wait for their own replies while asynchronous echoes are
  // under way: whichever thread reads the socket, every synchronous echo gets
  // its own reply and every asynchronous one completes exactly once.
  CIcmpPing ping;
  const IcmpHandle h = ping.OpenIcmpHandle();
  ASSERT_NE(h, 0u);
  constexpr int kAsync = 200, kThreads = 4, kEach = 150;
  Tally tally;
  std::vector<EchoId> ids(kAsync);
  std::atomic<int> replies{0}, failures{0};
  std::vector<std::thread> callers;
  {
    std::lock_guard lock(tally.m);
    for (int t = 0; t < kThreads; ++t)
      callers.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          IcmpPingResult result;
          // Sizes differ per thread: a reply handed to the wrong caller fails
          // its data check.
          if (CIcmpPing().Ping("127.0.0.1", result, 64, 5000, static_cast<uint32_t>(16 + 8 * t), 0, false) &&
              result.Address == kLoopback)
            replies.fetch_add(1);
          else
            failures.fetch_add(1);
        }
      });
    for (int i = 0; i < kAsync; ++i)
      ASSERT_EQ(ping.SendEchoAsync(h, tally.completion(&ids[static_cast<size_t>(i)]), kLoopback, 64, 5000, 40, 0,
                                   false, &ids[static_cast<size_t>(i)]),
                kErrorIoPending);
  }
  for (std::thread &t : callers) t.join();
  ASSERT_TRUE(tally.waitFor(kAsync));
  ping.CloseIcmpHandle(h);
  EXPECT_EQ(replies.load(), kThreads * kEach);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(tally.done.size(), static_cast<size_t>(kAsync));
  for (const auto &[id, count] : tally.done) EXPECT_EQ(count, 1) << id;
  for (const EchoResult &r : tally.results) {
    EXPECT_EQ(r.Status, 0u);
    EXPECT_EQ(r.DataSize, 40);
  }
  EXPECT_EQ(PendingEchoes(), 0u);
}

}  // namespace
}  // namespace tools::icmp
