#include "console/tools/icmp/trace_route.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "console/tools/icmp/icmp_engine.h"

namespace tools::icmp {
namespace {

uint32_t addr(const char *dotted) { return inet_addr(dotted); }

// A route given as answers per (TTL, probe): an address and a time, or a
// failure with its error.
struct Answer {
  bool Ok = true;
  uint32_t Address = 0, Rtt = 0, Error = 0;
};

class ScriptedTrace : public CTraceRoute {
 public:
  std::function<Answer(uint8_t ttl, int probe)> Script;
  std::vector<std::pair<uint8_t, CHostTraceMultiReply>> Hops;
  std::vector<std::string> Targets;
  int StopAfterHop = 0;

  bool Probe(const std::string &target, TraceProbeReply &reply, uint8_t ttl, uint32_t, uint32_t size) override {
    EXPECT_EQ(size, 32u);
    Targets.push_back(target);
    const Answer a = Script(ttl, ++probes_[ttl]);
    if (!a.Ok) return SetLastError(a.Error), false;
    reply.Address = a.Address;
    reply.RoundTripTime = a.Rtt;
    return true;
  }
  bool OnHopResult(uint8_t ttl, const CHostTraceMultiReply &hop) override {
    Hops.emplace_back(ttl, hop);
    return StopAfterHop == 0 || static_cast<int>(Hops.size()) < StopAfterHop;
  }

 private:
  std::map<uint8_t, int> probes_;
};

TEST(TraceRouteTest, StopsAtTheTargetAndReportsOneMoreThanItsHop) {
  ScriptedTrace t;
  t.Script = [](uint8_t ttl, int probe) {
    return Answer{true, ttl == 7 ? addr("127.9.9.9") : addr("127.0.0.0") + htonl(ttl), static_cast<uint32_t>(probe * 2)};
  };
  std::vector<CHostTraceMultiReply> hops;
  uint8_t limit = 30;
  ASSERT_TRUE(t.Trace("127.9.9.9", hops, limit, 1000, 3));
  EXPECT_EQ(limit, 8);
  ASSERT_EQ(hops.size(), 7u);
  EXPECT_EQ(hops[6].Address, addr("127.9.9.9"));
  EXPECT_EQ(hops[0].Address, addr("127.0.0.1"));
  // Times 2, 4, 6: minimum, average (sum / probes) and maximum.
  EXPECT_EQ(hops[0].Min, 2u);
  EXPECT_EQ(hops[0].Avg, 4u);
  EXPECT_EQ(hops[0].Max, 6u);
  EXPECT_EQ(t.Targets.size(), 21u);
}

TEST(TraceRouteTest, AFailedProbeEndsItsHopWithTheErrorAndNoTimes) {
  ScriptedTrace t;
  t.Script = [](uint8_t ttl, int probe) {
    if (ttl == 1) return Answer{false, 0, 0, 11010};                      // first probe fails
    if (ttl == 2 && probe == 2) return Answer{false, 0, 0, 11003};        // second probe fails
    return Answer{true, ttl == 3 ? addr("127.0.0.1") : addr("127.1.1.2"), 5};
  };
  std::vector<CHostTraceMultiReply> hops;
  uint8_t limit = 10;
  ASSERT_TRUE(t.Trace("127.0.0.1", hops, limit, 1000, 2));
  ASSERT_EQ(hops.size(), 3u);
  EXPECT_EQ(hops[0].Error, 11010u);
  EXPECT_EQ(hops[0].Address, 0u);
  EXPECT_EQ(hops[1].Error, 11003u);
  EXPECT_EQ(hops[1].Address, addr("127.1.1.2"));  // the first probe's
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(hops[static_cast<size_t>(i)].Min, 0u);
    EXPECT_EQ(hops[static_cast<size_t>(i)].Avg, 0u);
    EXPECT_EQ(hops[static_cast<size_t>(i)].Max, 0u);
  }
  EXPECT_EQ(limit, 4);
}

TEST(TraceRouteTest, RefusesLimitsThatWouldLoopOrDivideByZero) {
  const struct {
    uint8_t Limit;
    uint32_t Probes;
    bool Ok;
  } cases[] = {{0, 1, false}, {255, 1, false}, {254, 0, false}, {1, 1, true}, {254, 1, true}};
  for (const auto &c : cases) {
    ScriptedTrace t;
    t.Script = [](uint8_t, int) { return Answer{true, addr("127.0.0.1"), 1}; };
    std::vector<CHostTraceMultiReply> hops;
    uint8_t limit = c.Limit;
    EXPECT_EQ(t.Trace("127.0.0.1", hops, limit, 1000, c.Probes), c.Ok) << int(c.Limit) << " " << c.Probes;
    if (!c.Ok) {
      EXPECT_EQ(LastError(), kErrorInvalidParameter);
      EXPECT_TRUE(t.Targets.empty());
    }
  }
}

TEST(TraceRouteTest, AHookThatSaysStopCancelsAndKeepsTheHopsSoFar) {
  ScriptedTrace t;
  t.StopAfterHop = 3;
  t.Script = [](uint8_t ttl, int) { return Answer{true, addr("127.0.0.0") + htonl(ttl), 1}; };
  std::vector<CHostTraceMultiReply> hops;
  uint8_t limit = 30;
  EXPECT_FALSE(t.Trace("127.5.5.5", hops, limit, 1000, 1));
  EXPECT_EQ(LastError(), kErrorCancelled);
  EXPECT_EQ(hops.size(), 2u);  // the third hop was refused by its hook
}

TEST(TraceRouteTest, LoopbackIsOneHop) {
  if (!IcmpLoaded()) GTEST_SKIP() << IcmpUnavailableText();
  CTraceRoute t;
  std::vector<CHostTraceMultiReply> hops;
  uint8_t limit = 30;
  ASSERT_TRUE(t.Trace("127.0.0.1", hops, limit, 2000, 3));
  ASSERT_EQ(hops.size(), 1u);
  EXPECT_EQ(hops[0].Error, 0u);
  EXPECT_EQ(hops[0].Address, addr("127.0.0.1"));
  EXPECT_EQ(limit, 2);
}

}  // namespace
}  // namespace tools::icmp
